// What the product commands read and write: legacy PLU and message records and their blocks, the
// items document, and the product database on the scale.

#include "products/products_rows.h"

#include "core/command_ids.h"
#include "core/command_io.h"
#include "core/param_ids.h"
#include "core/param_values.h"
#include "products/records.h"

using namespace param;
using k = value_kind;

namespace {

// Highest item code the inputs accept. It has the same value as products_docs::max_item_code but
// is a separate constant, so changing one does not change the other.
constexpr std::int64_t max_item_code = 9999999;
// Largest u16 value. It is the upper bound for PLU and message numbers and for the byte length of
// counted UTF-8 texts.
constexpr std::int64_t max_u16 = 0xFFFF;
// Largest signed 32-bit value, the upper bound for category and packer ids, so any accepted id
// stays below 2^31.
constexpr std::int64_t max_not_negative = 0x7FFFFFFF;
// Note attached to GroupCode in the legacy record inputs, telling that 65535 stands for no group.
constexpr const char* group_code_doc = "0 to 9999, or 65535 for none";

// Texts are Windows-1251 unless the record is the UTF-8 form. The input and output helpers below
// pick their text kind through this, either directly or through text_in.
value_kind text_kind(bool utf8) { return utf8 ? k::utf8 : k::text_1251; }

// A text of a record: a fixed Windows-1251 field of `width` characters, or UTF-8 behind a u16 count.
param_in text_in(ParamType p, need n, bool utf8, std::size_t width) {
    // The kind alone decides the encoding. Unlike the products_docs version, no shared-limit or
    // missing-character note is attached here.
    param_in in{p, n, text_kind(utf8)};
    // For UTF-8 the range bounds a byte length carried by a u16 count, up to 65535. For
    // Windows-1251 it bounds the characters of a fixed field of width, for example
    // products::name_width for the names.
    return in.range(0, utf8 ? max_u16 : static_cast<std::int64_t>(width));
}

// A legacy PLU record as the write commands read it.
std::vector<param_in> plu_basic(bool utf8) {
    // Inputs of the legacy record, in the order the write commands take them. The UTF-8 form
    // allows prices up to 9999999 and requires GroupCode. The Windows-1251 form stops at 999999
    // and lets GroupCode default to 65535. NameFirst and ROSTEST are required texts and NameSecond
    // is optional.
    return {req(PLUNumber, k::u16).range(1, max_u16),
            req(ItemCode, k::u32).range(1, max_item_code),
            text_in(NameFirst, need::required, utf8, products::name_width),
            text_in(NameSecond, need::optional, utf8, products::name_width),
            req(Price, k::u32).range(0, utf8 ? 9999999 : 999999),
            req(ShelfLife, k::u16).range(0, 9999),
            req(Tare, k::u16).range(0, 15000),
            (utf8 ? req(GroupCode, k::u16) : opt(GroupCode, k::u16).or_else("65535 (none)")).range(0, 9999).says(group_code_doc),
            req(MessageNumber, k::u16).range(0, max_u16),
            text_in(ROSTEST, need::required, utf8, products::rostest_width)};
}
// Inputs of the extended record, used by the direct writes and by ADD_PLU_TO_BLOCK alike. Price is
// a u24, and its range of 0 to 9999999 fits below 2^24 = 16777216. LabelFormat and BCFormat are
// single bytes limited to 0 to 15.
std::vector<param_in> plu_extended(bool utf8) {
    // GroupCode and ManufacturedDate are both listed because, per their notes, the scale's
    // group-code mode decides which is read. ShelfLifeDate defaults to three zero bytes when
    // absent.
    return {req(PLUNumber, k::u16).range(1, max_u16),
            req(ItemCode, k::u32).range(1, max_item_code),
            text_in(NameFirst, need::required, utf8, products::name_width),
            text_in(NameSecond, need::optional, utf8, products::name_width),
            req(Price, k::u24).range(0, 9999999),
            req(LabelFormat, k::u8).range(0, 15),
            req(BCFormat, k::u8).range(0, 15),
            req(ShelfLife, k::u16).range(0, 9999),
            req(Tare, k::u16).range(0, 15000),
            req(GroupCode, k::u16).range(0, 9999).says("read when the scale keeps group codes (UseGroupCodeAsProp 0); 65535 for none"),
            opt(ManufacturedDate, k::bytes).says("read instead of GroupCode when the scale keeps manufacture dates"),
            req(MessageNumber, k::u16).range(0, max_u16),
            req(GoodsType, k::integer).one_of(values::goods_types),
            text_in(ROSTEST, need::required, utf8, products::rostest_width),
            opt(ShelfLifeDate, k::bytes).or_else("00 00 00")};
}
// Fields a legacy read returns. PLUNumber is not among them because it is the key given as input
// through plu_key. Texts follow the record's encoding.
std::vector<param_out> plu_basic_out(bool utf8) {
    const value_kind t = text_kind(utf8);
    // GroupCode is listed as a plain integer here, with no mode condition: the legacy record
    // always carries it.
    return {{ItemCode, k::integer}, {NameFirst, t}, {NameSecond, t}, {Price, k::integer}, {ShelfLife, k::integer},
            {Tare, k::integer}, {GroupCode, k::integer}, {MessageNumber, k::integer}, {ROSTEST, t}};
}
// Fields an extended read returns, in record order. GroupCode and ManufacturedDate are both
// listed, each marked with the mode in which it appears.
std::vector<param_out> plu_extended_out(bool utf8) {
    const value_kind t = text_kind(utf8);
    // UseGroupCodeAsProp comes last because the scale's mode is asked before the record is read.
    return {{ItemCode, k::integer}, {NameFirst, t}, {NameSecond, t}, {Price, k::integer}, {LabelFormat, k::integer},
            {BCFormat, k::integer}, {ShelfLife, k::integer}, {Tare, k::integer},
            {GroupCode, k::integer, "when the scale keeps group codes"},
            {ManufacturedDate, k::bytes, "when the scale keeps manufacture dates"},
            {MessageNumber, k::integer}, {GoodsType, k::integer, nullptr, &values::goods_types}, {ROSTEST, t},
            {ShelfLifeDate, k::bytes}, {UseGroupCodeAsProp, k::integer, "the scale's mode, asked first"}};
}
// A message line is keyed by MessageNumber (1 to 65535) and StringNumber (1 to 255), followed by
// its text. The Windows-1251 text is a fixed field of products::message_width characters.
std::vector<param_in> message_line(bool utf8) {
    return {req(MessageNumber, k::u16).range(1, max_u16), req(StringNumber, k::u8).range(1, 255),
            text_in(MessageString, need::required, utf8, products::message_width)};
}
// The key of a message line without its text, used by the two read commands.
std::vector<param_in> message_key() {
    return {req(MessageNumber, k::u16).range(1, max_u16), req(StringNumber, k::u8).range(1, 255)};
}
// Reads and deletes of a PLU record take only its number, 1 to 65535.
std::vector<param_in> plu_key() { return {req(PLUNumber, k::u16).range(1, max_u16)}; }

}  // namespace

// Builds the list of command inputs, outputs and texts once and returns the same list on each
// call. The record helpers are called with false for Windows-1251 and true for UTF-8, so each pair
// of encodings shares one layout. The database and items-document entries repeat the inputs of the
// rows in product_db_commands, which carry extra notes such as drops_wrong_kind. Each list is its
// own literal, so an edit to one does not reach the other.
const std::vector<command_io>& products_io() {
    // A function-local static built on the first call. The ADD_*_TO_BLOCK entries reuse the inputs
    // of the matching direct writes, so a block record is described exactly like a record written
    // on its own. The three extended writers also share a single UseGroupCodeAsProp output, since
    // the mode is asked first.
    static const std::vector<command_io> list = {
        {cmd::set_plu_data, plu_basic(false), {}, "Writes one legacy PLU record (Windows-1251 texts)."},
        {cmd::set_plu_data_utf8, plu_basic(true), {}, "Writes one legacy PLU record (UTF-8 texts)."},
        {cmd::get_plu_data, plu_key(), plu_basic_out(false), "Reads one legacy PLU record."},
        {cmd::get_plu_data_utf8, plu_key(), plu_basic_out(true), "Reads one legacy PLU record with UTF-8 texts."},
        {cmd::set_plu_data_extended, plu_extended(false), {{UseGroupCodeAsProp, k::integer, "the scale's mode, asked first"}},
         "Writes one extended PLU record (Windows-1251 texts)."},
        {cmd::set_plu_data_extended_utf8, plu_extended(true), {{UseGroupCodeAsProp, k::integer, "the scale's mode, asked first"}},
         "Writes one extended PLU record (UTF-8 texts)."},
        {cmd::get_plu_data_extended, plu_key(), plu_extended_out(false), "Reads one extended PLU record."},
        {cmd::get_plu_data_extended_utf8, plu_key(), plu_extended_out(true), "Reads one extended PLU record with UTF-8 texts."},
        {cmd::add_plu_to_block, plu_extended(false), {{UseGroupCodeAsProp, k::integer, "the scale's mode, asked first"}},
         "Adds an extended PLU record to the block SET_PLU_BLOCK_DATA sends; the inputs stay for the next record."},
        {cmd::set_plu_block_data, {}, {}, "Sends the PLU records collected by ADD_PLU_TO_BLOCK (1 to 6) in one request."},
        {cmd::get_plu_count, {}, {{PLUCount, k::u16}}, "Reads how many PLU records the scale holds."},
        {cmd::set_message_data, message_line(false), {}, "Writes one message line (Windows-1251)."},
        {cmd::set_message_data_utf8, message_line(true), {}, "Writes one message line (UTF-8)."},
        {cmd::get_message_data, message_key(), {{MessageString, k::text_1251}}, "Reads one message line."},
        {cmd::get_message_data_utf8, message_key(), {{MessageString, k::utf8}}, "Reads one message line in UTF-8."},
        {cmd::add_message_to_block, message_line(false), {},
         "Adds a message line to the block SET_MESSAGE_BLOCK_DATA sends; the inputs stay for the next line."},
        {cmd::add_message_to_block_utf8, message_line(true), {}, "Adds a UTF-8 message line to the block; the inputs stay."},
        {cmd::set_message_block_data, {}, {}, "Sends the message lines collected by ADD_MESSAGE_TO_BLOCK (1 to 8) in one request."},
        {cmd::get_using_group_code, {}, {{UseGroupCodeAsProp, k::u8}},
         "Reads whether the scale's group field holds group codes or manufacture dates."},
        {cmd::set_using_group_code, {req(UseGroupCodeAsProp, k::u8).range(0, 1).one_of(values::group_modes)}, {},
         "Sets whether the scale's group field holds group codes or manufacture dates."},
        {cmd::clear_db_products_and_messages,
         {opt(TypeDBClearData, k::integer).one_of(values::db_clear_types).or_else("0"),
          opt(ClearProductRate, k::u8).or_else("0").says("TypeDBClearData 0 and 1"),
          opt(ItemCode, k::u32).range(0, max_item_code).or_else("0").says("TypeDBClearData 3")},
         {},
         "Clears the scale's products, messages or marking codes."},
        {cmd::get_plu_by_code, {req(ItemCode, k::u32).range(1, max_item_code)}, {{PLUNumber, k::u16}}, "Finds the PLU number of an item code."},
        {cmd::delete_plu_data, {req(PLUNumber, k::u16).range(1, max_u16)}, {}, "Deletes a PLU record."},
        {cmd::get_messages_count, {}, {{MessagesCount, k::u16}}, "Reads how many messages the scale holds."},
        {cmd::get_strings_count_in_message, {req(MessageNumber, k::u16).range(1, max_u16)}, {{StringsCountInMessage, k::u8}},
         "Reads how many lines a message has."},
        {cmd::delete_product,
         {opt(ItemCode, k::u32).range(1, max_item_code).says("the product to delete; or else PLUNumber (one of the two: neither gives -7)"),
          opt(PLUNumber, k::u16).range(1, max_u16).says("read when ItemCode is absent")},
         {},
         "Deletes a product from the scale's database."},
        {cmd::delete_category,
         {req(CategoryId, k::u32).range(0, max_not_negative),
          opt(CategoryDeleteType, k::u8).one_of(values::category_delete_types).or_else("0"),
          opt(CategoryIdForRebinding, k::u32).range(1, max_not_negative).says("CategoryDeleteType 2: required")},
         {},
         "Deletes a category on the scale."},
        {cmd::get_packer, {req(PackerId, k::u32).range(0, max_not_negative)}, {{PackerId, k::u32}, {PackerName, k::utf8}},
         "Reads a packer."},
        {cmd::set_packer,
         {req(PackerId, k::u32).range(0, max_not_negative), req(PackerName, k::utf8).range(0, max_u16),
          opt(NewPassword, k::bytes).range(0, max_u16).says("the packer's password; never logged")},
         {},
         "Writes a packer."},
        {cmd::delete_packer, {req(PackerId, k::u32).range(0, max_not_negative)}, {}, "Deletes a packer."},
        {cmd::create_json_items_file, {}, {}, "Has the scale write its items document."},
        {cmd::get_json_items_file_status, {}, {}, "Asks whether the items document is written: its status is the result code."},
        {cmd::add_message_to_json, {req(MessageNumber, k::integer), req(MessageString, k::utf8)}, {},
         "Adds a message to the items document (sent by SEND_FILE with FileType 10)."},
        {cmd::add_category_to_json,
         {req(GroupCode, k::integer).says("the category's number (not CategoryId)"), req(CategoryName, k::utf8),
          opt(CategoryNumber, k::integer)},
         {},
         "Adds a category to the items document (sent by SEND_FILE with FileType 10)."},
        {cmd::add_product_to_json,
         {req(ItemCode, k::integer), opt(PLUNumber, k::integer), opt(ButtonNumber, k::integer), opt(NameFirst, k::utf8),
          opt(NameSecond, k::utf8).says("a second line of the name"), opt(ROSTEST, k::utf8), opt(Price, k::integer),
          opt(DiscountPrice, k::integer), opt(Tare, k::integer), opt(GoodsType, k::integer).one_of(values::goods_types),
          opt(PieceWeight, k::integer), opt(GroupCode, k::integer).says("the product's category"), opt(MessageNumber, k::integer),
          opt(ShelfLife, k::integer), opt(ShelfLifeDate, k::bytes), opt(ManufacturedDate, k::bytes), opt(LabelFormat, k::integer),
          opt(LabelFormatForDiscount, k::integer), opt(BCFormat, k::integer).says("its structure mask goes into the document"),
          opt(JsonBarcodeStructures, k::utf8).says("a barcode structure text, taking the place of BCFormat's"),
          opt(PrefixBCType, k::utf8).says("the prefix type as text"), opt(StaticBarcodeType, k::integer),
          opt(StaticBarcodeValue, k::utf8), opt(MinWeight, k::integer), opt(MaxWeight, k::integer), opt(WrappingType, k::integer),
          opt(Gtin, k::utf8), opt(LearningModeEnabled, k::integer).one_of(values::yes_no), opt(ShelfLifeType, k::utf8)},
         {},
         "Adds a product to the items document (sent by SEND_FILE with FileType 10); absent fields stay empty."},
        {cmd::add_lot_of_product_to_json,
         {req(ItemCode, k::integer), opt(ManufacturedDate, k::bytes), opt(ShelfLifeDate, k::bytes), opt(ShelfLifeTime, k::bytes)},
         {},
         "Adds a lot of a product to the items document."},
        {cmd::add_product_rate_to_json,
         {req(ItemCode, k::integer), req(Rate, k::text), opt(RateStartDate, k::bytes).or_else("today"),
          opt(UpdateDate, k::bytes).or_else("today")},
         {},
         "Adds a product rating to the items document."},
    };
    // Returns the one list built above; callers hold a reference to the static, never a copy.
    return list;
}
