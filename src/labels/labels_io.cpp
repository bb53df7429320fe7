// What the label, barcode, layout and shop commands read and write.

#include "labels/labels_rows.h"

#include "core/command_ids.h"
#include "core/command_io.h"
#include "core/param_ids.h"
#include "core/param_values.h"
#include "labels/labels.h"

using namespace param;
using k = value_kind;

namespace {

// A legacy layout block: the label format, then one byte per parameter.
constexpr std::int64_t last_format = 14;
// Passed as both bounds of the two position blocks and as the value bound of the DataMatrix block,
// so those rows describe no real limit there, while the font and alignment rows give 10..14 and
// 0..6.
constexpr std::int64_t any_byte = 0xFFFFFFFF;  // no range: the low byte is sent

// Reserved slots get no input of their own in a writer's description: write_block fills each one
// itself from reserved_byte, which is zero unless ReservedSlot is given.
bool is_reserved(ParamType p) { return p == ReservedSlot; }

// Builds a write command's description from the same wire list its handler walks, so the inputs
// come out in wire order. Example: set_fonts_items passes 10, last_format and 6, giving
// LabelFormat in 10..14 and every font byte in 0..6; set_datamatrix_param passes 0, last_format
// and any_byte, so only its format has a real bound.
command_io block_writer(CommandType number, std::int64_t format_min, std::int64_t format_max, std::int64_t value_max,
                        const char* doc) {
    // A copy of the command's list, with the label format as its first entry.
    const std::vector<ParamType> wire = labels::layout_block_params(number);
    // The label format is described outside the loop because its bounds differ from those of the
    // other bytes.
    command_io io{number, {req(LabelFormat, k::u8).range(format_min, format_max)}, {}, doc};
    // Starts at the second entry, since the first one is the label format added above.
    for (auto it = wire.begin() + 1; it != wire.end(); ++it)
        if (!is_reserved(*it)) io.inputs.push_back(req(*it, k::u8).range(0, value_max));
    return io;
}

// Builds a read command's description: the label format is the only input, and the reply's bytes
// become u8 outputs in wire order. Adjacent repeats collapse into one output, so the three
// ReservedSlot entries of params_label_ex give a single ReservedSlot output. That matches
// read_block, which reads all three bytes under that one parameter.
command_io block_reader(CommandType number, int absent, const char* doc) {
    const std::vector<ParamType> wire = labels::layout_block_params(number);
    // `absent` is the result documented for a missing format: the rows pass -104 for
    // get_params_label, whose handler checks presence first, and -7 for the other blocks.
    command_io io{number, {req(LabelFormat, k::u8).range(0, last_format).absent_gives(absent)}, {}, doc};
    for (auto it = wire.begin() + 1; it != wire.end(); ++it)
        if (io.outputs.empty() || io.outputs.back().p != *it) io.outputs.push_back({*it, k::u8});
    return io;
}

// The default-format commands carry one label-format byte: the reader returns it, and the writer
// accepts 0..250, a wider range than the 0..14 the layout blocks allow.
command_io format_reader(CommandType number, const char* doc) { return {number, {}, {{LabelFormat, k::u8}}, doc}; }
command_io format_writer(CommandType number, const char* doc) {
    return {number, {req(LabelFormat, k::u8).range(0, 250)}, {}, doc};
}

// A value passed whole: an int as one byte, or a byte run behind its u16 count.
command_io value_writer(CommandType number, ParamType p, value_kind kind, const char* doc) {
    param_in in = req(p, kind);
    // Byte runs and JSON are bounded by their u16 count, 0..0xFFFF; a u8 value, such as the
    // currency or the rotation, is described with no range at all.
    if (kind != k::u8) in.range(0, 0xFFFF);
    return {number, {in}, {}, doc};
}
// One output and no input: the description names only the value that comes back.
command_io value_reader(CommandType number, ParamType p, value_kind kind, const char* doc) {
    return {number, {}, {{p, kind}}, doc};
}

// One numbered line of the shop name or the user text.
command_io line_writer(CommandType number, ParamType text, std::int64_t last_line, value_kind kind, std::int64_t width,
                       const char* doc) {
    param_in line = req(text, kind);
    // The width becomes the text's range only when it is positive: the Windows-1251 rows pass 30
    // for user text and 28 for the shop name, while the UTF-8 rows pass 0 and so describe no
    // width.
    if (width > 0) line.range(0, width);
    // Line numbers start at 1: user text has 5 lines in Windows-1251 and 10 in UTF-8, and the shop
    // name has 2 in either.
    return {number, {req(StringNumber, k::u8).range(1, last_line), line}, {}, doc};
}
// A reader needs only the line number; when it is absent, every row gives -7 except
// get_name_shop_utf8, which gives -104.
command_io line_reader(CommandType number, ParamType text, std::int64_t last_line, value_kind kind, int absent, const char* doc) {
    return {number, {req(StringNumber, k::u8).range(1, last_line).absent_gives(absent)}, {{text, kind}}, doc};
}

}  // namespace

// Describes, for every command of the barcode, label, layout and shop areas, the inputs it takes
// with their ranges and choices and the outputs it returns. The block and line entries pass the
// same arguments that the rows in layout_commands and shop_commands pass to their own describers.
const std::vector<command_io>& labels_io() {
    // Built once on the first call as a function-local static and kept for the program's life. In
    // set_param_prefix_barcode, PrefixBC picks which of the three optional prefixes is required: 0
    // weight goods, 1 piece goods, 2 total label. set_barcode_structure and get_picture_size give
    // -104 for a missing value.
    static const std::vector<command_io> list = {
        // barcodes
        {cmd::get_prefix_barcode_type, {}, {{PrefixBCType, k::u8}}, "Reads the barcode prefix type."},
        {cmd::set_prefix_barcode_type, {req(PrefixBCType, k::u8).range(0, 3)}, {}, "Sets the barcode prefix type."},
        {cmd::get_barcode_structure, {}, {{BCFormat, k::u8, nullptr, &values::barcode_structures}}, "Reads the barcode structure."},
        {cmd::set_barcode_structure, {req(BCFormat, k::u8).one_of(values::barcode_structures).absent_gives(-104)}, {},
         "Sets the barcode structure."},
        {cmd::get_params_prefixes_barcode, {},
         {{PrefixBCWeightGoods, k::u8}, {PrefixBCPieceGoods, k::u8}, {PrefixBCTotalLabel, k::u8}},
         "Reads the three barcode prefixes."},
        {cmd::set_param_prefix_barcode,
         {req(PrefixBC, k::u8).one_of(values::prefix_choice),
          opt(PrefixBCWeightGoods, k::u8).range(0, 99).says("PrefixBC 0: required"),
          opt(PrefixBCPieceGoods, k::u8).range(0, 99).says("PrefixBC 1: required"),
          opt(PrefixBCTotalLabel, k::u8).range(0, 99).says("PrefixBC 2: required")},
         {},
         "Sets one of the three barcode prefixes."},
        {cmd::get_default_barcode_scructures, {}, {{JsonBarcodeStructures, k::json}}, "Reads the barcode structures."},
        {cmd::set_default_barcode_scructures, {req(JsonBarcodeStructures, k::json).range(0, 0xFFFF)}, {}, "Sets the barcode structures."},
        // label formats, pictures, printing
        format_reader(cmd::get_default_format_label, "Reads the label format of products."),
        format_writer(cmd::set_default_format_label, "Sets the label format of products."),
        format_reader(cmd::get_default_format_total_label, "Reads the label format of the total."),
        format_writer(cmd::set_default_format_total_label, "Sets the label format of the total."),
        format_reader(cmd::get_default_format_cart_total_label, "Reads the label format of the cart total."),
        format_writer(cmd::set_default_format_cart_total_label, "Sets the label format of the cart total."),
        format_reader(cmd::get_default_format_cart_label, "Reads the label format of the cart."),
        format_writer(cmd::set_default_format_cart_label, "Sets the label format of the cart."),
        {cmd::set_scale_number, {req(ScalesNumber, k::u8).range(1, 99)}, {}, "Sets the scale's number."},
        {cmd::print_label, {}, {}, "Prints a label of what is on the scale."},
        {cmd::print_file,
         {req(DeleteFileAfterPrint, k::u8).one_of(values::delete_after_print), req(FileOnScale, k::bytes).range(0, 0xFFFF)},
         {},
         "Prints a file that is on the scale."},
        {cmd::print_product_label,
         {opt(ItemCode, k::u32).says("the product to print; the first of ItemCode, PLUNumber and ButtonNumber given is used (none: -104)"),
          opt(PLUNumber, k::u32), opt(ButtonNumber, k::u32)},
         {},
         "Prints the label of a product."},
        {cmd::get_picture_size, {req(PictureNumber, k::u8).range(0, 10).absent_gives(-104)},
         {{PictureWidth, k::u8}, {PictureHeight, k::u8}},
         "Reads the size of a picture."},
        {cmd::load_line_data,
         {req(LineData, k::bytes).says("at most 255 packs of 100 bytes"), req(PictureWidth, k::u8), req(PictureHeight, k::u8),
          req(PictureNumber, k::u8).range(0, 10)},
         {},
         "Loads a picture into the scale in packs of 100 bytes."},
        // the JSON label document
        {cmd::add_json_label_text_item,
         {req(LabelItemType, k::text), req(XCoordinate, k::integer), req(YCoordinate, k::integer), req(Font, k::integer),
          req(Align, k::integer), opt(Rotate, k::integer).or_else("0"), opt(Width, k::integer).or_else("none")},
         {},
         "Adds a text item to the label document SEND_JSON_LABEL_DATA sends."},
        {cmd::add_json_label_barcode_item,
         {req(LabelItemType, k::text), req(XCoordinate, k::integer), req(YCoordinate, k::integer), req(Width, k::integer),
          req(Height, k::integer), opt(Rotate, k::integer).or_else("0"),
          opt(Number, k::integer).or_else("the number of barcode items so far, plus 1"),
          opt(BCTestLine, k::integer).one_of(values::barcode_test_line).or_else("-1")},
         {},
         "Adds a barcode item to the label document."},
        {cmd::add_json_label_image_item,
         {req(PictureNumber, k::integer), req(XCoordinate, k::integer), req(YCoordinate, k::integer), opt(Rotate, k::integer).or_else("0")},
         {},
         "Adds a picture to the label document."},
        {cmd::add_json_label_graphic_item,
         {req(XCoordinate, k::integer), req(YCoordinate, k::integer), req(X2Coordinate, k::integer), req(Y2Coordinate, k::integer)},
         {},
         "Adds a line to the label document."},
        {cmd::send_json_label_data,
         {req(LabelFormat, k::integer), req(LabelWidth, k::integer).range(1, 0x7FFFFFFF), req(LabelLength, k::integer).range(1, 0x7FFFFFFF)},
         {},
         "Sends the label document built from the items added, and empties it."},
        {cmd::get_json_label_data, {req(LabelFormat, k::u8)}, {{JsonLabelData, k::json}}, "Reads the label document of a label format."},
        // legacy layout blocks
        block_reader(cmd::get_params_label, -104, "Reads the element positions of a label format."),
        block_writer(cmd::set_params_label, 0, any_byte, any_byte, "Writes the element positions of a label format."),
        block_reader(cmd::get_params_label_ex, -7, "Reads the further element positions of a label format."),
        block_writer(cmd::set_params_label_ex, 0, any_byte, any_byte, "Writes the further element positions of a label format."),
        block_reader(cmd::get_fonts_items, -7, "Reads the fonts of a label format's elements."),
        block_writer(cmd::set_fonts_items, 10, last_format, 6, "Writes the fonts of a label format's elements."),
        {cmd::get_available_fonts, {}, {{AvailableFontsProp, k::bytes}}, "Reads the scale's font set."},
        block_reader(cmd::get_align_params_label, -7, "Reads the alignment of a label format's elements."),
        block_writer(cmd::set_align_params_label, 10, last_format, 6, "Writes the alignment of a label format's elements."),
        block_reader(cmd::get_datamatrix_param, -7, "Reads the DataMatrix placement of a label format."),
        block_writer(cmd::set_datamatrix_param, 0, last_format, any_byte, "Writes the DataMatrix placement of a label format."),
        // shop data
        line_reader(cmd::get_user_text, StaticTextProp, 5, k::text_1251, -7, "Reads a user text line."),
        line_writer(cmd::set_user_text, StaticTextProp, 5, k::text_1251, 30, "Writes a user text line."),
        line_reader(cmd::get_user_text_utf8, StaticTextProp, 10, k::utf8, -7, "Reads a user text line in UTF-8."),
        line_writer(cmd::set_user_text_utf8, StaticTextProp, 10, k::utf8, 0, "Writes a user text line in UTF-8."),
        line_reader(cmd::get_name_shop, ShopName, 2, k::text_1251, -7, "Reads a line of the shop name."),
        line_writer(cmd::set_name_shop, ShopName, 2, k::text_1251, 28, "Writes a line of the shop name."),
        line_reader(cmd::get_name_shop_utf8, ShopName, 2, k::utf8, -104, "Reads a line of the shop name in UTF-8."),
        line_writer(cmd::set_name_shop_utf8, ShopName, 2, k::utf8, 0, "Writes a line of the shop name in UTF-8."),
        value_writer(cmd::set_shop_address, ShopAddress, k::bytes, "Writes the shop address."),
        value_reader(cmd::get_shop_address, ShopAddress, k::bytes, "Reads the shop address."),
        value_writer(cmd::set_shop_name_multi_strings, ShopName, k::bytes, "Writes the whole shop name."),
        value_reader(cmd::get_shop_name_multi_strings, ShopName, k::bytes, "Reads the whole shop name."),
        value_writer(cmd::set_currency, CurrencyCode, k::u8, "Sets the scale's currency."),
        value_reader(cmd::get_currency, CurrencyCode, k::u8, "Reads the scale's currency."),
        value_writer(cmd::set_label_rotate_value, Rotate, k::u8, "Sets the label rotation."),
        value_reader(cmd::get_label_rotate_value, Rotate, k::u8, "Reads the label rotation."),
        value_writer(cmd::set_json_message_tags, JsonMessageTags, k::json, "Writes the message tags."),
        value_reader(cmd::get_json_message_tags, JsonMessageTags, k::json, "Reads the message tags."),
    };
    // A reference to the static list: callers may keep it, and it never changes after
    // construction.
    return list;
}
