// Label formats, the JSON label document, pictures and printing: handlers and command rows.

#include <algorithm>
#include <string>
#include <vector>

#include "core/command_context.h"
#include "core/command_ids.h"
#include "core/command_table.h"
#include "core/described_command.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "labels/labels.h"
#include "labels/labels_descriptions.h"
#include "log/logger.h"

namespace labels {
namespace {

// Passed as the upper bound to payload_builder::u8, so DeleteFileAfterPrint takes no range check;
// 258, for instance, goes out as the byte 2.
constexpr std::uint32_t any_int = 0xFFFFFFFFu;  // no range: the value goes as its low byte

}  // namespace

// Sends DeleteFileAfterPrint as a byte, then the path's bytes behind a u16 count: delete 1 and a
// 3-byte path give the byte 1, the count 3, then the 3 path bytes.
int print_file(command_context& c) {
    c.log_start();
    payload_builder p(c);
    // Reads and appends in one step; a nonzero code ends the command before the path is read.
    if (int r = p.u8(param::DeleteFileAfterPrint, 0, any_int)) return r;
    byte_buffer path;
    // The path is taken as raw bytes and sent without any terminator; the count alone marks its
    // end.
    if (int r = c.get_bytes(param::FileOnScale, path)) return r;
    // Cutting the path at a zero byte, or dropping the zero, would print another file than the one named.
    if (std::find(path.begin(), path.end(), std::byte{0}) != path.end()) {
        Logger::e("'print_file' the path on the scale holds a zero byte");
        return err::bad_value;
    }
    // The text is the name put_counted is given for the path; a nonzero code ends the command with
    // nothing sent.
    if (int r = p.put_counted(path, count_width::u16, "'print_file' path")) return r;
    return c.exchange_or_log(p.bytes(), "'print_file' error=");
}

// The first of the three keys present names the product; its position is the kind sent.
int print_product_label(command_context& c) {
    c.log_start();
    // Key order is the kind byte: ItemCode 0, PLUNumber 1, ButtonNumber 2. With ItemCode absent
    // and PLUNumber 42, the payload is the byte 1 then 42 as a u32.
    const ParamType keys[] = {param::ItemCode, param::PLUNumber, param::ButtonNumber};
    for (std::uint32_t kind = 0; kind < 3; ++kind) {
        if (!c.has_all({keys[kind]})) continue;
        int value = 0;
        // A present key that cannot be read as an int ends the command with its code; the next key
        // is not tried.
        if (int r = c.get_int(keys[kind], value)) return r;
        payload_builder p(c);
        p.put_u8(kind);
        // The cast keeps the bits, so a negative number goes out as a large u32, -1 as 0xFFFFFFFF.
        p.put_u32(static_cast<std::uint32_t>(value));
        // The first present key sends and returns; the keys after it are not read.
        return c.exchange_or_log(p.bytes(), "print_product_label ");
    }
    // Reached only when none of the three keys is present.
    return err::bad_value;
}

// Every pack carries exactly this many data bytes; the last one is padded with zeros.
constexpr std::size_t pack_size = 100;
// The pack number is one byte: a 256th pack would come round as 0 and the scale would overwrite earlier lines.
constexpr std::size_t max_packs = 255;

// All four inputs are read before anything else, so a missing one fails even when LineData is
// empty. The picture number is then held to the maximum of its described input (10 in the row
// below), and the lines go out in numbered packs, each repeating width, height and picture number.
int load_line_data(command_context& c) {
    c.log_start();
    byte_buffer lines;
    int width = 0, height = 0, number = 0;
    if (int r = c.get_bytes(param::LineData, lines)) return r;
    if (int r = c.get_int(param::PictureWidth, width)) return r;
    if (int r = c.get_int(param::PictureHeight, height)) return r;
    if (int r = c.get_int(param::PictureNumber, number)) return r;
    // Empty LineData answers err::ok with nothing sent.
    if (lines.empty()) return err::ok;
    const param_in* picture = described_input(c, param::PictureNumber);
    // Without a described PictureNumber input there is no maximum to check against.
    if (!picture) return err::unexpected;
    // The unsigned cast puts negatives above any maximum: -1 becomes 4294967295 and is refused.
    if (static_cast<std::uint32_t>(number) > picture->max) {
        Logger::e("parameter " + std::to_string(param::PictureNumber) + " out of range: " + std::to_string(number));
        return err::bad_value;
    }
    // Ceiling division: 250 bytes make (250 + 99) / 100 = 3 packs of 100, 100 and 50 data bytes;
    // with at most 255 packs, 25500 bytes pass and 25501 are refused.
    const std::size_t packs = (lines.size() + pack_size - 1) / pack_size;
    if (packs > max_packs) {
        Logger::e("'load_line_data' " + std::to_string(lines.size()) + " bytes need " + std::to_string(packs) +
                  " packs, more than " + std::to_string(max_packs));
        return err::bad_value;
    }
    int result = err::ok;
    for (std::size_t i = 0; i < packs; ++i) {
        // A stop is checked between packs; packs already exchanged are not undone, and
        // err::stopped is returned.
        if (c.stop_requested()) return err::stopped;
        payload_builder p(c);
        // Width, height and number go as their low bytes; the pack number counts from 1, so the
        // 255th pack is numbered 255.
        p.put_u8(static_cast<std::uint32_t>(width));
        p.put_u8(static_cast<std::uint32_t>(height));
        p.put_u8(static_cast<std::uint32_t>(number));
        p.put_u8(static_cast<std::uint32_t>(i + 1));
        // Zero-filled so the short last pack is padded to 100 bytes.
        byte_buffer pack(pack_size, std::byte{0});
        const std::size_t from = i * pack_size;
        // Copies the rest or a full pack: pack 3 of 250 bytes copies 250 - 200 = 50 bytes.
        std::copy_n(lines.begin() + static_cast<std::ptrdiff_t>(from), std::min(pack_size, lines.size() - from), pack.begin());
        p.put(pack);
        // A failed pack does not end the loading: the scales that failed are left out of the later packs.
        result = c.exchange(p.bytes());
        // err::broadcast_error is left out of the log here, as are successes.
        if (result != err::ok && result != err::broadcast_error)
            Logger::e("load_ine_data (block " + std::to_string(i + 1) + ") " + std::to_string(result));
    }
    return result;
}

}  // namespace labels

using namespace labels;

// Rows of the label commands, built once on first call and never freed, so the reference stays
// valid through program exit.
const command_table& label_commands() {
    using namespace labels_docs;
    // Shared doc texts: as_given for DeleteFileAfterPrint values outside its list, field_name for
    // LabelItemType values, kept_size for the three inputs of send_json_label_data.
    static const char* const as_given = "its low byte is sent to the scale as given";
    static const char* const field_name = "put into the label document as given";
    // The size is checked after the reads, on the values kept from the last ones read.
    static const char* const kept_size =
        "absent: the command answers -7, or -104 while the label size it keeps is below 1. That size is the LabelWidth "
        "and LabelLength of the last send that read them (58 by 30 before any): a send reads LabelWidth only once it "
        "has LabelFormat, and LabelLength only once it has both, and keeps what it read also when it then refuses the "
        "size. One it does not read is not kept: after a send with LabelWidth 0, a send of LabelWidth 58 and LabelLength "
        "40 without LabelFormat answers -104, not -7";
    // Rows with no_opcode are the four marked group::local and password::no; every other row has
    // an opcode and password::yes. The four label-format readers share the failure name
    // get_format_label and the writers set_format_label, so their logs do not tell the kinds
    // apart. Writers accept LabelFormat 0..250 through format_writer, while reading a format's
    // JSON document takes 0..255.
    static const command_table& rows = *new command_table{
        {cmd::load_line_data, load_line_data, op(0xC0), password::yes, group::allowed, input::cleared, 0,
         {{req(LineData, k::bytes).says("at most 255 packs of 100 bytes"), req(PictureWidth, k::u8), req(PictureHeight, k::u8),
          req(PictureNumber, k::u8).range(0, 10)},
         {},
         "Loads a picture into the scale in packs of 100 bytes."}},
        {cmd::get_default_format_label, described(failure_form::bare, "get_format_label"), op(0x70), password::yes, group::refused, input::cleared, 0,
         format_reader("Reads the label format of products.")},
        {cmd::set_default_format_label, described(failure_form::bare, "set_format_label"), op(0x71), password::yes, group::allowed, input::cleared, 0,
         format_writer("Sets the label format of products.")},
        {cmd::print_label, described(), op(0x44), password::yes, group::allowed, input::cleared, 0,
         {{}, {}, "Prints a label of what is on the scale."}},
        // The collecting commands talk to no scale; the input map is cleared after each like any other.
        {cmd::add_json_label_text_item, add_json_label_text_item, no_opcode, password::no, group::local, input::cleared, 0,
         {optionals_drop_wrong_kind({req(LabelItemType, k::text).others(field_name), req(XCoordinate, k::integer),
                                     req(YCoordinate, k::integer), req(Font, k::integer), req(Align, k::integer),
                                     opt(Rotate, k::integer).or_else("0"), opt(Width, k::integer).or_else("none")}),
         {},
         "Adds a text item to the label document SEND_JSON_LABEL_DATA sends."}},
        {cmd::add_json_label_barcode_item, add_json_label_barcode_item, no_opcode, password::no, group::local, input::cleared, 0,
         {optionals_drop_wrong_kind({req(LabelItemType, k::text).others(field_name), req(XCoordinate, k::integer),
                                     req(YCoordinate, k::integer), req(Width, k::integer), req(Height, k::integer),
                                     opt(Rotate, k::integer).or_else("0"),
                                     opt(Number, k::integer).or_else("the number of barcode items so far, plus 1"),
                                     opt(BCTestLine, k::integer).one_of(values::barcode_test_line).or_else("-1").others("none, as -1")}),
         {},
         "Adds a barcode item to the label document."}},
        {cmd::add_json_label_image_item, add_json_label_image_item, no_opcode, password::no, group::local, input::cleared, 0,
         {optionals_drop_wrong_kind({req(PictureNumber, k::integer), req(XCoordinate, k::integer), req(YCoordinate, k::integer),
                                     opt(Rotate, k::integer).or_else("0")}),
         {},
         "Adds a picture to the label document."}},
        {cmd::add_json_label_graphic_item, add_json_label_graphic_item, no_opcode, password::no, group::local, input::cleared, 0,
         {{req(XCoordinate, k::integer), req(YCoordinate, k::integer), req(X2Coordinate, k::integer), req(Y2Coordinate, k::integer)},
         {},
         "Adds a line to the label document."}},
        {cmd::send_json_label_data, send_json_label_data, op(0xFF, 0x18), password::yes, group::allowed, input::cleared, 0,
         {{req(LabelFormat, k::integer).says(kept_size), req(LabelWidth, k::integer).range(1, 0x7FFFFFFF).says(kept_size),
          req(LabelLength, k::integer).range(1, 0x7FFFFFFF).says(kept_size)},
         {},
         "Sends the label document built from the items added, and empties it.",
         "The items are spent once the document is built, whatever follows: a send refused before that (a "
         "missing input, or -104 for a label size) keeps them, while one refused because the document is too "
         "long for its count (-104), or failed on a scale, empties them."}},
        {cmd::get_json_label_data, get_json_label_data, op(0xFF, 0x19), password::yes, group::refused, input::cleared, 0,
         {{req(LabelFormat, k::u8).range(0, 255)}, {{JsonLabelData, k::json}}, "Reads the label document of a label format."}},
        {cmd::set_scale_number, described(failure_form::quoted), op(0x25), password::yes, group::allowed, input::cleared, 0,
         {{req(ScalesNumber, k::u8).range(1, 99)}, {}, "Sets the scale's number."}},
        {cmd::get_picture_size, described(), op(0xC5), password::yes, group::refused, input::cleared, 0,
         {{req(PictureNumber, k::u8).range(0, 10).absent_gives(-104)},
         {{PictureWidth, k::u8}, {PictureHeight, k::u8}},
         "Reads the size of a picture."}},
        {cmd::print_file, print_file, op(0xFF, 0x06), password::yes, group::refused, input::cleared, 0,
         {{req(DeleteFileAfterPrint, k::u8).one_of(values::delete_after_print).others(as_given), req(FileOnScale, k::bytes).range(0, 0xFFFF)},
         {},
         "Prints a file that is on the scale."}},
        {cmd::get_default_format_total_label, described(failure_form::bare, "get_format_label"), op(0xFF, 0x37), password::yes, group::refused, input::cleared, 0,
         format_reader("Reads the label format of the total.")},
        {cmd::set_default_format_total_label, described(failure_form::bare, "set_format_label"), op(0xFF, 0x38), password::yes, group::allowed, input::cleared, 0,
         format_writer("Sets the label format of the total.")},
        {cmd::print_product_label, print_product_label, op(0xFF, 0x42), password::yes, group::allowed, input::cleared, 0,
         {{opt(ItemCode, k::u32).says("the product to print; the first of ItemCode, PLUNumber and ButtonNumber given is used (none: -104)"),
          opt(PLUNumber, k::u32), opt(ButtonNumber, k::u32)},
         {},
         "Prints the label of a product."}},
        {cmd::get_default_format_cart_total_label, described(failure_form::bare, "get_format_label"), op(0xFF, 0x46), password::yes, group::refused, input::cleared, 0,
         format_reader("Reads the label format of the cart total.")},
        {cmd::set_default_format_cart_total_label, described(failure_form::bare, "set_format_label"), op(0xFF, 0x47), password::yes, group::allowed, input::cleared, 0,
         format_writer("Sets the label format of the cart total.")},
        {cmd::get_default_format_cart_label, described(failure_form::bare, "get_format_label"), op(0xFF, 0x48), password::yes, group::refused, input::cleared, 0,
         format_reader("Reads the label format of the cart.")},
        {cmd::set_default_format_cart_label, described(failure_form::bare, "set_format_label"), op(0xFF, 0x49), password::yes, group::allowed, input::cleared, 0,
         format_writer("Sets the label format of the cart.")},
    };
    // The same table is returned on every call.
    return rows;
}
