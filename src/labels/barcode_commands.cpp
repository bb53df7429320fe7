// Barcode prefixes and structures: the command rows.

#include <cstdint>
#include <string>

#include "core/command_context.h"
#include "core/command_ids.h"
#include "core/command_table.h"
#include "core/described_command.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "labels/labels_descriptions.h"

namespace labels {

namespace {


// A failure is logged as the name, a blank and the code.
std::string failure(const command_context& c) { return std::string(c.name()) + " "; }

// Checks presence, reads BCFormat and sends it as one byte; only 6, 7, 8, 9 and 15 pass, so 7 goes
// out as the byte 7, while 0, 255 or any other number ends with err::bad_value before anything is
// sent.
int set_barcode_structure(command_context& c) {
    c.log_start();
    // Presence is tested first, so an absent BCFormat answers err::bad_value and never reaches
    // get_int.
    if (!c.has_all({param::BCFormat})) return err::bad_value;
    int format = 0;
    // A value get_int cannot give as an int returns its nonzero code unchanged.
    if (int r = c.get_int(param::BCFormat, format)) return r;
    // The structures a scale prints; 0 and 255 of the mask table are not among them.
    if (format != 6 && format != 7 && format != 8 && format != 9 && format != 15) return err::bad_value;
    payload_builder b(c);
    // Every accepted number is below 16, so the single byte holds it whole.
    b.put_u8(static_cast<std::uint32_t>(format));
    return c.exchange_or_log(b.bytes(), failure(c));
}

// PrefixBC chooses which prefix to set; the payload is that choice as one byte followed by the
// chosen prefix's value, written as its own row describes it. PrefixBC 1 with PrefixBCPieceGoods
// 25 sends 1 then 25; the other two prefixes are not read.
int set_param_prefix_barcode(command_context& c) {
    c.log_start();
    // Ordered by PrefixBC value: 0 weight goods, 1 piece goods, 2 total label.
    static const ParamType prefixes[] = {param::PrefixBCWeightGoods, param::PrefixBCPieceGoods, param::PrefixBCTotalLabel};
    std::uint32_t which = 0;
    // in_uint holds which to 0..2, and that keeps the index into the three prefixes in bounds.
    if (int r = c.in_uint(param::PrefixBC, 0, 2, which)) return r;
    payload_builder b(c);
    b.put_u8(which);
    // A nonzero code from put_described ends the command before the exchange.
    if (int r = put_described(c, b, prefixes[which])) return r;
    return c.exchange_or_log(b.bytes(), failure(c));
}

}  // namespace

}  // namespace labels

using namespace labels;

// Rows of the barcode commands; described() rows are served from their description, and the
// structure and prefix setters by the handlers above.
const command_table& barcode_commands() {
    using namespace labels_docs;
    // Built once on first call and never freed, so the reference stays valid through program exit;
    // each get row is group::refused and each set row group::allowed.
    static const command_table& rows = *new command_table{
        {cmd::get_prefix_barcode_type, described(), op(0x72), password::yes, group::refused, input::cleared, 0,
         {{}, {{PrefixBCType, k::u8}}, "Reads the barcode prefix type."}},
        {cmd::set_prefix_barcode_type, described(), op(0x73), password::yes, group::allowed, input::cleared, 0,
         {{req(PrefixBCType, k::u8).range(0, 3)}, {}, "Sets the barcode prefix type."}},
        {cmd::get_barcode_structure, described(), op(0x74), password::yes, group::refused, input::cleared, 0,
         {{}, {{BCFormat, k::u8, nullptr, &values::barcode_structures}}, "Reads the barcode structure."}},
        {cmd::set_barcode_structure, set_barcode_structure, op(0x75), password::yes, group::allowed, input::cleared, 0,
         {{req(BCFormat, k::u8).one_of(values::barcode_structures).absent_gives(-104)}, {},
         "Sets the barcode structure."}},
        {cmd::get_params_prefixes_barcode, described(), op(0x76), password::yes, group::refused, input::cleared, 0,
         {{},
         {{PrefixBCWeightGoods, k::u8}, {PrefixBCPieceGoods, k::u8}, {PrefixBCTotalLabel, k::u8}},
         "Reads the three barcode prefixes."}},
        {cmd::set_param_prefix_barcode, set_param_prefix_barcode, op(0x77), password::yes, group::allowed, input::cleared, 0,
         {{req(PrefixBC, k::u8).one_of(values::prefix_choice),
          opt(PrefixBCWeightGoods, k::u8).range(0, 99).says("PrefixBC 0: required"),
          opt(PrefixBCPieceGoods, k::u8).range(0, 99).says("PrefixBC 1: required"),
          opt(PrefixBCTotalLabel, k::u8).range(0, 99).says("PrefixBC 2: required")},
         {},
         "Sets one of the three barcode prefixes."}},
        {cmd::get_default_barcode_scructures, described(), op(0xFF, 0x27), password::yes, group::refused, input::cleared, 0,
         {{}, {{JsonBarcodeStructures, k::json}}, "Reads the barcode structures."}},
        {cmd::set_default_barcode_scructures, described(), op(0xFF, 0x28), password::yes, group::allowed, input::cleared, 0,
         {{req(JsonBarcodeStructures, k::json).range(0, 0xFFFF)}, {}, "Sets the barcode structures."}},
    };
    return rows;
}
