// The product database: the JSON items collection and the database commands: the command rows.

#include <cstdint>
#include <string>

#include "core/command_context.h"
#include "core/command_ids.h"
#include "core/command_table.h"
#include "core/described_command.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "log/logger.h"
#include "products/items_json.h"
#include "products/products_descriptions.h"

using namespace products;

namespace {

using products_docs::max_item_code;
using products_docs::max_u16;
// Upper bound handed to opt_uint for TypeDBClearData, ItemCode and CategoryDeleteType, so that
// read admits any unsigned 32-bit value. The narrower limits come from the code after the read:
// the switch on the clearing type, and described->max for the item code. CategoryDeleteType gets
// no further check and its low byte is sent as given.
constexpr std::uint32_t max_u32 = 0xFFFFFFFF;
// "Not negative": the int taken as unsigned stays below 2^31.
using products_docs::max_not_negative;

// The four clearing requests, chosen by TypeDBClearData.
struct clear_request {
    // Command id sent for this clearing type. For clear_db_products_and_messages the running
    // command itself goes out; the other ids go out through exchange_as.
    CommandType request;
    // Name given to c.fail together with the exchange's result.
    const char* failure;
};
// Indexed directly by TypeDBClearData: entry 0 serves type 0 and entry 3 serves type 3. The order
// must therefore follow the switch in clear_db_products_and_messages, which rejects any type above
// 3 before the index is taken. The three ids after the first have their own handlerless rows, with
// their opcodes, at the end of product_db_commands.
const clear_request clear_requests[] = {
    {cmd::clear_db_products_and_messages, "clear_db_products_and_messages"},
    {cmd::clear_db_b9, "clear_db_products"},
    {cmd::clear_db_ba, "clear_db_messages"},
    {cmd::clear_db_ff11, "clear_marking_codes"},
};

// Reads the clearing type and builds the payload that type needs: one rate byte for 0 and 1,
// nothing for 2, a u32 item code for 3. It then sends that payload under the command the type
// picks from clear_requests.
int clear_db_products_and_messages(command_context& c) {
    c.log_start();
    std::uint32_t type = 0;
    // An absent TypeDBClearData gives 0. A nonzero return from the read becomes the command's
    // result before anything is built.
    if (int r = c.opt_uint(param::TypeDBClearData, 0, max_u32, 0, type)) return r;
    int rate = 0;
    // Any failure to read ClearProductRate, absence included, is taken as rate 0 rather than an
    // error. This matches the row's drops_wrong_kind on that input.
    if (c.get_int(param::ClearProductRate, rate) != err::ok) rate = 0;
    payload_builder b(c);
    switch (type) {
        case 0:
        // Only the low byte of the rate is sent: a rate of 300 goes out as 300 & 0xFF = 44.
        case 1: b.put_u8(static_cast<std::uint32_t>(rate) & 0xFF); break;
        // Type 2 sends an empty payload.
        case 2: break;
        case 3: {
            // ItemCode's limit comes from this command's row description rather than a constant
            // here; it is the range 0 to max_item_code on the row's ItemCode. If the row has no
            // such input, the command answers err::unexpected.
            const param_in* described = described_input(c, param::ItemCode);
            if (!described) return err::unexpected;
            std::uint32_t item = 0;
            // Read across the full u32 range first, so the row's maximum can be checked below with
            // a log line of its own.
            if (int r = c.opt_uint(param::ItemCode, 0, max_u32, 0, item)) return r;
            if (item > described->max) {
                // The value is logged as a signed 32-bit number, so an item code of 4294967295
                // appears as -1.
                Logger::i("Invalid ItemCode parameter: " + std::to_string(static_cast<std::int32_t>(item)));
                return err::bad_value;
            }
            b.put_u32(item);
            break;
        }
        // Types above 3 stop here, which keeps the index into clear_requests within its four
        // entries.
        default: return err::bad_value;
    }
    const clear_request& request = clear_requests[type];
    // Type 0 goes out as the running command itself. Types 1 to 3 go out as the command their
    // entry names; for example, type 2 sends an empty payload under clear_db_ba.
    const int r = request.request == cmd::clear_db_products_and_messages ? c.exchange(b.bytes())
                                                                          : c.exchange_as(request.request, b.bytes());
    // The result is returned through c.fail with the type's own name, so type 3 reports under
    // clear_marking_codes.
    return c.fail(r, request.failure);
}

// Sends a selector byte and then the key: 0 followed by ItemCode, or 1 followed by PLUNumber.
// ItemCode wins when both are given, and PLUNumber is read only when ItemCode is absent. With
// neither, the command answers err::missing_param without any exchange.
int delete_product(command_context& c) {
    c.log_start();
    payload_builder b(c);
    if (c.has_all({param::ItemCode})) {
        b.put_u8(0);
        // Written in the kind and range the row gives ItemCode (u32, 1 to max_item_code). A
        // nonzero result returns before the exchange, so the selector byte already in the payload
        // is never sent.
        if (int r = put_described(c, b, param::ItemCode)) return r;
    } else if (c.has(param::PLUNumber)) {
        b.put_u8(1);
        if (int r = put_described(c, b, param::PLUNumber)) return r;
    } else {
        return err::missing_param;
    }
    return c.exchange_or_log(b.bytes(), "delete_product ");
}

// Payload order is CategoryId, then one delete-type byte, then CategoryIdForRebinding, which is
// added only for type 2.
int delete_category(command_context& c) {
    c.log_start();
    payload_builder b(c);
    if (int r = put_described(c, b, param::CategoryId)) return r;
    std::uint32_t type = 0;
    // An absent type reads as 0. The read admits any u32, and only its low byte goes into the
    // payload on the next line.
    if (int r = c.opt_uint(param::CategoryDeleteType, 0, max_u32, 0, type)) return r;
    b.put_u8(type & 0xFF);
    constexpr std::uint32_t rebind = 2;
    // The comparison is on the full value, so only a type of exactly 2 appends the rebinding id.
    if (type == rebind) {
        // A nonzero result from writing the rebinding id ends the command before the exchange.
        if (int r = put_described(c, b, param::CategoryIdForRebinding)) return r;
    }
    return c.exchange_or_log(b.bytes(), "delete_category ");
}

// Payload is PackerId, then PackerName behind a u16 count, then NewPassword behind a u16 count
// when one is given. The password's length is measured so the exchange can keep its bytes out of
// the log.
int set_packer(command_context& c) {
    c.log_start();
    payload_builder b(c);
    if (int r = put_described(c, b, param::PackerId)) return r;
    if (int r = b.counted_bytes(param::PackerName, count_width::u16)) return r;
    // Stays 0 when no password is given, so nothing is hidden.
    std::size_t secret = 0;
    if (c.has(param::NewPassword)) {
        // Payload size before the password's count and bytes are appended.
        const std::size_t before = b.bytes().size();
        // Appends a 2-byte count and then the password bytes. The line after subtracts that count,
        // so a 3-byte password grows the payload by 5 and secret becomes 3.
        if (int r = b.counted_bytes(param::NewPassword, count_width::u16)) return r;
        // The password's bytes close the payload; its count stays visible in the log, the bytes do not.
        secret = b.bytes().size() - before - 2;
    }
    // exchange_hiding_tail gets the payload and the number of trailing bytes to keep out of the
    // log. The password must remain the last field written for that number to cover exactly its
    // bytes.
    return c.fail(c.exchange_hiding_tail(b.bytes(), secret), "set_packer ");
}

}  // namespace

// Builds the command table on the first call and returns the same table on every later call.
const command_table& product_db_commands() {
    using namespace products_docs;
    // The items document keeps the number in type and names only 1 a piece product.
    static const value_table json_goods_types = {{"0", "weighed goods: productType WEIGHT, type 0"},
                                                 {"1", "piece goods: productType PIECE, type 1"}};
    // Each row gives the command id and its handler: a function here, described() for commands run
    // from their description alone, or nullptr. Then come the opcode, the password, group and
    // input settings, and the description of inputs, outputs and text. Rows with no_opcode and
    // group::local only collect into the items document. The table is a heap object that is never
    // destroyed, so the returned reference stays valid for the whole run. The last three rows,
    // without handlers, are the requests clear_db_products_and_messages sends for types 1 to 3.
    static const command_table& rows = *new command_table{
        {cmd::clear_db_products_and_messages, clear_db_products_and_messages, op(0x18), password::yes, group::allowed, input::cleared, 0,
         {{opt(TypeDBClearData, k::integer).one_of(values::db_clear_types).or_else("0"),
          opt(ClearProductRate, k::u8).or_else("0").says("TypeDBClearData 0 and 1").drops_wrong_kind(),
          opt(ItemCode, k::u32).range(0, max_item_code).or_else("0").says("TypeDBClearData 3")},
         {},
         "Clears the scale's products, messages or marking codes."}},
        {cmd::get_plu_by_code, described(), op(0x5A), password::yes, group::refused, input::cleared, 0,
         {{req(ItemCode, k::u32).range(1, max_item_code)}, {{PLUNumber, k::u16}}, "Finds the PLU number of an item code."}},
        {cmd::delete_plu_data, described(), op(0x54), password::yes, group::allowed, input::cleared, 0,
         {{req(PLUNumber, k::u16).range(1, max_u16)}, {}, "Deletes a PLU record."}},
        {cmd::get_messages_count, described(), op(0xD1), password::yes, group::refused, input::cleared, 0,
         {{}, {{MessagesCount, k::u16}}, "Reads how many messages the scale holds."}},
        // The collecting commands talk to no scale.
        {cmd::add_message_to_json, add_message_to_json, no_opcode, password::no, group::local, input::cleared, 0,
         {{req(MessageNumber, k::integer), req(MessageString, k::utf8)}, {},
         "Adds a message to the items document (sent by SEND_FILE with FileType 10)."}},
        {cmd::add_category_to_json, add_category_to_json, no_opcode, password::no, group::local, input::cleared, 0,
         {{req(GroupCode, k::integer).says("the category's number (not CategoryId)"), req(CategoryName, k::utf8),
          opt(CategoryNumber, k::integer).drops_wrong_kind()},
         {},
         "Adds a category to the items document (sent by SEND_FILE with FileType 10)."}},
        {cmd::add_product_to_json, add_product_to_json, no_opcode, password::no, group::local, input::cleared, 0,
         {optionals_drop_wrong_kind({req(ItemCode, k::integer), opt(PLUNumber, k::integer), opt(ButtonNumber, k::integer),
          opt(NameFirst, k::utf8),
          opt(NameSecond, k::utf8).says("a second line of the name"), opt(ROSTEST, k::utf8), opt(Price, k::integer),
          opt(DiscountPrice, k::integer), opt(Tare, k::integer), opt(GoodsType, k::integer).one_of(json_goods_types).others("productType WEIGHT, and type the number as given"),
          opt(PieceWeight, k::integer), opt(GroupCode, k::integer).says("the product's category"), opt(MessageNumber, k::integer),
          opt(ShelfLife, k::integer), opt(ShelfLifeDate, k::bytes), opt(ManufacturedDate, k::bytes), opt(LabelFormat, k::integer),
          opt(LabelFormatForDiscount, k::integer), opt(BCFormat, k::integer).says("its structure mask goes into the document").others(
              "255 gives the mask STATIC; any other leaves barcodeStructure out"),
          opt(JsonBarcodeStructures, k::utf8).says("a barcode structure text, taking the place of BCFormat's"),
          opt(PrefixBCType, k::utf8).says("the prefix type as text"), opt(StaticBarcodeType, k::integer),
          opt(StaticBarcodeValue, k::utf8), opt(MinWeight, k::integer), opt(MaxWeight, k::integer), opt(WrappingType, k::integer),
          opt(Gtin, k::utf8), opt(LearningModeEnabled, k::integer).one_of(values::yes_no).others("left out of the document, as when absent"), opt(ShelfLifeType, k::utf8)}),
         {},
         "Adds a product to the items document (sent by SEND_FILE with FileType 10); absent fields stay empty."}},
        {cmd::delete_product, delete_product, op(0xFF, 0x0F), password::yes, group::allowed, input::cleared, 0,
         {{opt(ItemCode, k::u32).range(1, max_item_code).says("the product to delete; or else PLUNumber (one of the two: neither gives -7)"),
          opt(PLUNumber, k::u16).range(1, max_u16).says("read when ItemCode is absent")},
         {},
         "Deletes a product from the scale's database."}},
        {cmd::add_lot_of_product_to_json, add_lot_of_product_to_json, no_opcode, password::no, group::local, input::cleared, 0,
         {optionals_drop_wrong_kind({req(ItemCode, k::integer), opt(ManufacturedDate, k::bytes), opt(ShelfLifeDate, k::bytes),
                                     opt(ShelfLifeTime, k::bytes)}),
         {},
         "Adds a lot of a product to the items document."}},
        {cmd::get_strings_count_in_message, described(), op(0xBB), password::yes, group::refused, input::cleared, 0,
         {{req(MessageNumber, k::u16).range(1, max_u16)}, {{StringsCountInMessage, k::u8}},
         "Reads how many lines a message has."}},
        {cmd::create_json_items_file, described(failure_form::quoted), op(0xFF, 0x14), password::yes, group::allowed, input::cleared, 0,
         {{}, {}, "Has the scale write its items document."}},
        {cmd::get_json_items_file_status, described(failure_form::quoted), op(0xFF, 0x15), password::yes, group::allowed, input::cleared, 0,
         {{}, {}, "Asks whether the items document is written: its status is the result code."}},
        {cmd::delete_category, delete_category, op(0xFF, 0x25), password::yes, group::allowed, input::cleared, 0,
         {{req(CategoryId, k::u32).range(0, max_not_negative),
          opt(CategoryDeleteType, k::u8).one_of(values::category_delete_types).or_else("0").others(
              "its low byte is sent to the scale as given; only 2 sends CategoryIdForRebinding"),
          opt(CategoryIdForRebinding, k::u32).range(1, max_not_negative).says("CategoryDeleteType 2: required")},
         {},
         "Deletes a category on the scale."}},
        {cmd::get_packer, described(), op(0xFF, 0x08), password::yes, group::refused, input::cleared, 0,
         {{req(PackerId, k::u32).range(0, max_not_negative)}, {{PackerId, k::u32}, {PackerName, k::utf8}},
         "Reads a packer."}},
        {cmd::set_packer, set_packer, op(0xFF, 0x09), password::yes, group::allowed, input::cleared, 0,
         {{req(PackerId, k::u32).range(0, max_not_negative), req(PackerName, k::utf8).range(0, max_u16),
          opt(NewPassword, k::bytes).range(0, max_u16).says("the packer's password; never logged")},
         {},
         "Writes a packer."}},
        {cmd::delete_packer, described(), op(0xFF, 0x0A), password::yes, group::allowed, input::cleared, 0,
         {{req(PackerId, k::u32).range(0, max_not_negative)}, {}, "Deletes a packer."}},
        {cmd::add_product_rate_to_json, add_product_rate_to_json, no_opcode, password::no, group::local, input::cleared, 0,
         {optionals_drop_wrong_kind({req(ItemCode, k::integer), req(Rate, k::text), opt(RateStartDate, k::bytes).or_else("today"),
          opt(UpdateDate, k::bytes).or_else("today")}),
         {},
         "Adds a product rating to the items document."}},
        {cmd::clear_db_ff11, nullptr, op(0xFF, 0x11), password::yes, group::not_listed},
        {cmd::clear_db_ba, nullptr, op(0xBA), password::yes, group::allowed},
        {cmd::clear_db_b9, nullptr, op(0xB9), password::yes, group::allowed},
    };
    // Returns the one table built above; callers hold a reference to it, never a copy.
    return rows;
}
