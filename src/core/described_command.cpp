// The engine that runs a command from its description.

#include <string>

#include "core/command_context.h"
#include "core/command_io.h"
#include "core/described_command.h"
#include "errors/error_codes.h"
#include "log/logger.h"

namespace {

std::uint32_t low(const param_in& in) { return in.has_range() ? static_cast<std::uint32_t>(in.min) : 0; }
std::uint32_t high(const param_in& in) { return in.has_range() ? static_cast<std::uint32_t>(in.max) : UINT32_MAX; }

int put(command_context& c, payload_builder& b, const param_in& in) {
    if (in.n == need::optional) {
        // An optional field is sent when given; one that stands for a value of its own needs a handler.
        if (in.fallback) {
            Logger::e("parameter " + std::to_string(in.p) + " has a default the request cannot carry");
            return err::unexpected;
        }
        if (!c.has(in.p)) return err::ok;
    } else if (in.absent != err::missing_param && !c.has_all({in.p})) {
        // Commands that check presence first answer their own code for an absent input (after the warning).
        return in.absent;
    }
    switch (in.kind) {
        case value_kind::u8: return b.u8(in.p, low(in), high(in));
        case value_kind::u16: return b.u16(in.p, low(in), high(in));
        case value_kind::u24: return b.u24(in.p, low(in), high(in));
        case value_kind::u32: return b.u32(in.p, low(in), high(in));
        case value_kind::text_1251: return b.text(in.p, text_form::win1251, static_cast<std::size_t>(in.max), presence::required);
        case value_kind::utf8:
        case value_kind::bytes:
        case value_kind::json:
            return b.counted_bytes(in.p, in.has_range() && in.max <= 0xFF ? count_width::u8 : count_width::u16);
        case value_kind::integer:
        case value_kind::text:
        case value_kind::path: break;
    }
    Logger::e("parameter " + std::to_string(in.p) + " has no wire form");
    return err::unexpected;
}

// False for a kind that has no form in a reply.
bool take(reply_reader& in, const param_out& out) {
    switch (out.kind) {
        case value_kind::u8: in.int_u8(out.p); return true;
        case value_kind::u16: in.int_u16(out.p); return true;
        case value_kind::u24: in.int_u24(out.p); return true;
        case value_kind::u32: in.int_i32(out.p); return true;
        // The Windows-1251 text runs to the end of the frame as its length byte tells.
        case value_kind::text_1251: in.win1251(out.p, in.declared_size()); return true;
        case value_kind::utf8: in.text(out.p, text_form::utf8, 0); return true;
        case value_kind::bytes:
        case value_kind::json:
            if (out.size) in.bytes(out.p, out.size);
            else in.add(out.p, in.counted(count_width::u16));
            return true;
        case value_kind::integer:
        case value_kind::text:
        case value_kind::path: break;
    }
    Logger::e("parameter " + std::to_string(out.p) + " has no wire form");
    return false;
}

}  // namespace

const param_in* described_input(const command_context& c, ParamType p) {
    for (const param_in& in : c.row().io.inputs)
        if (in.p == p) return &in;
    Logger::e(std::string("the row of ") + c.name() + " lists no parameter " + std::to_string(p));
    return nullptr;
}

int put_described(command_context& c, payload_builder& b, ParamType p) {
    const param_in* in = described_input(c, p);
    if (!in) return err::unexpected;
    // The handler puts it where its request needs it: optional in the row or not, it is required here.
    param_in needed = *in;
    needed.n = need::required;
    return put(c, b, needed);
}

int read_described(command_context& c, ParamType p, std::uint32_t& out) {
    const param_in* in = described_input(c, p);
    return in ? c.in_uint(p, low(*in), high(*in), out) : err::unexpected;
}

int read_described_or(command_context& c, ParamType p, std::uint32_t fallback, std::uint32_t& out) {
    const param_in* in = described_input(c, p);
    return in ? c.opt_uint(p, low(*in), high(*in), fallback, out) : err::unexpected;
}

command_handler described(failure_form form, const char* name) {
    return [form, name](command_context& c) {
        const std::string shown = name ? name : c.name();
        if (name) {
            if (Logger::enabled(Logger::info)) Logger::i("'" + shown + "' start");
        } else {
            c.log_start();
        }
        const command_io* io = find_io(c.row().number);
        if (!io) return err::unexpected;
        const std::string failure = form == failure_form::quoted ? "'" + shown + "' error=" : shown + " ";
        payload_builder b(c);
        for (const param_in& in : io->inputs)
            if (int r = put(c, b, in)) return r;
        if (int r = c.exchange_or_log(b.bytes(), failure)) return r;
        if (io->outputs.empty()) return err::ok;
        reply_reader in = c.first_reply();
        for (const param_out& out : io->outputs)
            if (!take(in, out)) return err::unexpected;
        return c.fail(in.finish(c), failure);
    };
}
