// Barcode prefixes and structures: the command rows.

#include <cstdint>
#include <string>
#include <vector>

#include "core/command_context.h"
#include "core/command_ids.h"
#include "core/command_table.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"

namespace labels {

namespace {

constexpr std::uint32_t max_prefix_type = 3;
constexpr std::uint32_t max_prefix = 99;

// A failure is logged as the name, a blank and the code.
std::string failure(const command_context& c) { return std::string(c.name()) + " "; }

// Getters of one byte per setting, read in order after the status byte.
command_handler read_bytes(std::vector<ParamType> outputs) {
    return [outputs](command_context& c) {
        c.log_start();
        if (int r = c.exchange_or_log({}, failure(c))) return r;
        reply_reader in = c.first_reply();
        for (ParamType p : outputs) in.int_u8(p);
        return c.fail(in.finish(c), failure(c));
    };
}

// Setters of one byte of at most `max`.
command_handler write_byte(ParamType p, std::uint32_t max) {
    return [p, max](command_context& c) {
        c.log_start();
        payload_builder b(c);
        if (int r = b.u8(p, 0, max)) return r;
        return c.exchange_or_log(b.bytes(), failure(c));
    };
}

int set_barcode_structure(command_context& c) {
    c.log_start();
    if (!c.has_all({param::BCFormat})) return err::bad_value;
    int format = 0;
    if (int r = c.get_int(param::BCFormat, format)) return r;
    // The structures a scale prints; 0 and 255 of the mask table are not among them.
    if (format != 6 && format != 7 && format != 8 && format != 9 && format != 15) return err::bad_value;
    payload_builder b(c);
    b.put_u8(static_cast<std::uint32_t>(format));
    return c.exchange_or_log(b.bytes(), failure(c));
}

int set_param_prefix_barcode(command_context& c) {
    c.log_start();
    static const ParamType prefixes[] = {param::PrefixBCWeightGoods, param::PrefixBCPieceGoods, param::PrefixBCTotalLabel};
    std::uint32_t which = 0;
    if (int r = c.in_uint(param::PrefixBC, 0, 2, which)) return r;
    payload_builder b(c);
    b.put_u8(which);
    if (int r = b.u8(prefixes[which], 0, max_prefix)) return r;
    return c.exchange_or_log(b.bytes(), failure(c));
}

int get_default_barcode_scructures(command_context& c) {
    c.log_start();
    if (int r = c.exchange_or_log({}, failure(c))) return r;
    reply_reader in = c.first_reply();
    in.add(param::JsonBarcodeStructures, in.counted(count_width::u16));
    return c.fail(in.finish(c), failure(c));
}

int set_default_barcode_scructures(command_context& c) {
    c.log_start();
    payload_builder b(c);
    if (int r = b.counted_bytes(param::JsonBarcodeStructures, count_width::u16)) return r;
    return c.exchange_or_log(b.bytes(), failure(c));
}

}  // namespace

}  // namespace labels

using namespace labels;

const command_table& barcode_commands() {
    static const command_table rows = {
        {cmd::get_prefix_barcode_type, read_bytes({param::PrefixBCType}), op(0x72), password::yes, group::refused},
        {cmd::set_prefix_barcode_type, write_byte(param::PrefixBCType, max_prefix_type), op(0x73), password::yes, group::allowed},
        {cmd::get_barcode_structure, read_bytes({param::BCFormat}), op(0x74), password::yes, group::refused},
        {cmd::set_barcode_structure, set_barcode_structure, op(0x75), password::yes, group::allowed},
        {cmd::get_params_prefixes_barcode,
         read_bytes({param::PrefixBCWeightGoods, param::PrefixBCPieceGoods, param::PrefixBCTotalLabel}), op(0x76),
         password::yes, group::refused},
        {cmd::set_param_prefix_barcode, set_param_prefix_barcode, op(0x77), password::yes, group::allowed},
        {cmd::get_default_barcode_scructures, get_default_barcode_scructures, op(0xFF, 0x27), password::yes, group::refused},
        {cmd::set_default_barcode_scructures, set_default_barcode_scructures, op(0xFF, 0x28), password::yes, group::allowed},
    };
    return rows;
}
