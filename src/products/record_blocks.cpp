// PLU and message blocks: appends that grow a block in the input map over several commands, and the
// block-sending commands with their count byte.

#include <string>

#include "core/command_ids.h"
#include "core/device.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "log/logger.h"
#include "products/record_blocks.h"
#include "utils/device_utils.h"

namespace products {

namespace {

struct block_spec {
    ParamType block;
    ParamType marker;
    std::size_t win1251_size;
    std::size_t max_count;
    const char* name;
    bool (*walk_utf8)(byte_cursor&);  // passes over one UTF-8 entry; false when it does not fit
};

bool skip(byte_cursor& in, std::size_t n) {
    const std::byte* p = nullptr;
    return n == 0 || in.take(n, p);
}

bool skip_counted(byte_cursor& in) { return skip(in, device_utils::parse_ushort_from_byte_array_le(in)) && in.ok(); }

bool walk_plu_utf8(byte_cursor& in) {
    // PLU number, item code, two names, price, format; shelf life, tare, group field, message;
    // goods flag, ROSTEST, shelf-life date.
    return skip(in, 2 + 4) && skip_counted(in) && skip_counted(in) && skip(in, 3 + 1 + 2 * 4 + 1) &&
           skip_counted(in) && skip(in, 3);
}

bool walk_message_utf8(byte_cursor& in) { return skip(in, 2 + 1) && skip_counted(in); }

const block_spec plu_block{param::PluBlock, PluBlockForm, plu_extended_size, 6, "PLU", walk_plu_utf8};
const block_spec message_block{param::MessageBlock, MessageBlockForm, message_line_size, 8, "message", walk_message_utf8};

const block_spec& spec_of(block_kind kind) { return kind == block_kind::plu ? plu_block : message_block; }

const char* form_name(text_form form) { return form == text_form::utf8 ? "UTF-8" : "Windows-1251"; }

// A block without a marker came from outside the appends; it is taken as the legacy form.
text_form form_of(device& d, const block_spec& s) {
    int marker = 0;
    if (d.get_int_param(s.marker, d.input_params_, marker, false) != err::ok) return text_form::win1251;
    return marker == 1 ? text_form::utf8 : text_form::win1251;
}

bool whole_records(const block_spec& s, text_form form, const byte_buffer& block) {
    if (form == text_form::win1251) return block.size() % s.win1251_size == 0;
    byte_cursor in(block);
    while (in.remaining() > 0)
        if (!s.walk_utf8(in)) return false;
    return in.ok();
}

int send_counted_block(device& d, block_kind kind, const char* name, CommandType command) {
    const block_spec& s = spec_of(kind);
    byte_buffer block;
    if (int r = take_block(d, kind, text_form::win1251, block)) return r;
    const std::size_t count = block.size() / s.win1251_size;
    if (count < 1 || count > s.max_count) {
        Logger::e(std::string(name) + ": the " + s.name + " block holds " + std::to_string(count) + " records, 1 to " +
                  std::to_string(s.max_count) + " fit in one request");
        return err::bad_value;
    }
    byte_buffer payload;
    payload.reserve(1 + block.size());
    payload.push_back(static_cast<std::byte>(count));
    payload.insert(payload.end(), block.begin(), block.end());
    return send_with_password(d, name, command, payload);
}

}  // namespace

int append_to_block(device& d, block_kind kind, text_form form, const byte_buffer& record) {
    const block_spec& s = spec_of(kind);
    if (form == text_form::win1251 && record.size() != s.win1251_size) return err::bad_value;
    byte_buffer block;
    if (d.get_bytes_array_param(s.block, d.input_params_, block, false) != err::ok) block.clear();
    if (!block.empty() && form_of(d, s) != form) {
        Logger::e(std::string("a ") + form_name(form) + " record cannot join the " + s.name + " block of " +
                  form_name(form_of(d, s)) + " records");
        return err::bad_value;
    }
    if (block.size() + record.size() > max_counted) {
        Logger::e(std::string("the ") + s.name + " block would grow past " + std::to_string(max_counted) + " bytes");
        return err::bad_value;
    }
    block.insert(block.end(), record.begin(), record.end());
    d.set_bytes_array_param(s.block, d.input_params_, block, false);
    d.set_int_param(s.marker, d.input_params_, form == text_form::utf8 ? 1 : 0, false);
    return err::ok;
}

int take_block(device& d, block_kind kind, text_form form, byte_buffer& out) {
    const block_spec& s = spec_of(kind);
    if (int r = d.get_bytes_array_param(s.block, d.input_params_, out)) return r;
    const text_form held = form_of(d, s);
    if (held != form) {
        Logger::e(std::string("the ") + s.name + " block holds " + form_name(held) + " records, not " + form_name(form));
        return err::bad_value;
    }
    if (!whole_records(s, form, out)) {
        Logger::e(std::string("the ") + s.name + " block of " + std::to_string(out.size()) + " bytes does not end on a whole record");
        return err::bad_value;
    }
    return err::ok;
}

}  // namespace products

using products::text_form;

namespace {

template <int (*Build)(device&, text_form, byte_buffer&)>
int build_and_append(device& d, products::block_kind kind, text_form form) {
    byte_buffer record;
    if (int r = Build(d, form, record)) return r;
    return products::append_to_block(d, kind, form, record);
}

}  // namespace

int device::add_plu_to_block() {
    Logger::i("'add_plu_to_block' start");
    return build_and_append<products::build_plu_extended>(*this, products::block_kind::plu, text_form::win1251);
}

int device::add_plu_to_block_utf8() {
    Logger::i("'add_plu_to_block_utf8' start");
    return build_and_append<products::build_plu_extended>(*this, products::block_kind::plu, text_form::utf8);
}

int device::add_message_to_block() {
    Logger::i("'add_message_to_block' start");
    return build_and_append<products::build_message_line>(*this, products::block_kind::message, text_form::win1251);
}

int device::add_message_to_block_utf8() {
    Logger::i("'add_message_to_block_utf8' start");
    return build_and_append<products::build_message_line>(*this, products::block_kind::message, text_form::utf8);
}

int device::set_plu_block_data() {
    Logger::i("'set_plu_block_data' start");
    return products::send_counted_block(*this, products::block_kind::plu, "set_plu_block_data", cmd::set_plu_block_data);
}

int device::set_message_block_data() {
    Logger::i("'set_message_block_data' start");
    return products::send_counted_block(*this, products::block_kind::message, "set_message_block_data",
                                        cmd::set_message_block_data);
}
