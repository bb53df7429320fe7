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

using namespace products;

namespace {

constexpr std::uint32_t max_item_code = 9999999;
constexpr std::uint32_t max_u16 = 0xFFFF;
constexpr std::uint32_t max_u32 = 0xFFFFFFFF;
// "Not negative": the int taken as unsigned stays below 2^31.
constexpr std::uint32_t max_not_negative = 0x7FFFFFFF;

// The four clearing requests, chosen by TypeDBClearData.
struct clear_request {
    CommandType request;
    const char* failure;
};
const clear_request clear_requests[] = {
    {cmd::clear_db_products_and_messages, "clear_db_products_and_messages"},
    {cmd::clear_db_b9, "clear_db_products"},
    {cmd::clear_db_ba, "clear_db_messages"},
    {cmd::clear_db_ff11, "clear_marking_codes"},
};

int clear_db_products_and_messages(command_context& c) {
    c.log_start();
    std::uint32_t type = 0;
    if (int r = c.opt_uint(param::TypeDBClearData, 0, max_u32, 0, type)) return r;
    int rate = 0;
    if (c.get_int(param::ClearProductRate, rate) != err::ok) rate = 0;
    payload_builder b(c);
    switch (type) {
        case 0:
        case 1: b.put_u8(static_cast<std::uint32_t>(rate) & 0xFF); break;
        case 2: break;
        case 3: {
            std::uint32_t item = 0;
            if (int r = c.opt_uint(param::ItemCode, 0, max_u32, 0, item)) return r;
            if (item > max_item_code) {
                Logger::i("Invalid ItemCode parameter: " + std::to_string(static_cast<std::int32_t>(item)));
                return err::bad_value;
            }
            b.put_u32(item);
            break;
        }
        default: return err::bad_value;
    }
    const clear_request& request = clear_requests[type];
    const int r = request.request == cmd::clear_db_products_and_messages ? c.exchange(b.bytes())
                                                                          : c.exchange_as(request.request, b.bytes());
    return c.fail(r, request.failure);
}

int delete_product(command_context& c) {
    c.log_start();
    payload_builder b(c);
    if (c.has_all({param::ItemCode})) {
        b.put_u8(0);
        if (int r = b.u32(param::ItemCode, 1, max_item_code)) return r;
    } else if (c.has(param::PLUNumber)) {
        b.put_u8(1);
        if (int r = b.u16(param::PLUNumber, 1, max_u16)) return r;
    } else {
        return err::missing_param;
    }
    return c.exchange_or_log(b.bytes(), "delete_product ");
}

int delete_category(command_context& c) {
    c.log_start();
    payload_builder b(c);
    if (int r = b.u32(param::CategoryId, 0, max_not_negative)) return r;
    std::uint32_t type = 0;
    if (int r = c.opt_uint(param::CategoryDeleteType, 0, max_u32, 0, type)) return r;
    b.put_u8(type & 0xFF);
    constexpr std::uint32_t rebind = 2;
    if (type == rebind) {
        if (int r = b.u32(param::CategoryIdForRebinding, 1, max_not_negative)) return r;
    }
    return c.exchange_or_log(b.bytes(), "delete_category ");
}

int set_packer(command_context& c) {
    c.log_start();
    payload_builder b(c);
    if (int r = b.u32(param::PackerId, 0, max_not_negative)) return r;
    if (int r = b.counted_bytes(param::PackerName, count_width::u16)) return r;
    std::size_t secret = 0;
    if (c.has(param::NewPassword)) {
        const std::size_t before = b.bytes().size();
        if (int r = b.counted_bytes(param::NewPassword, count_width::u16)) return r;
        // The password's bytes close the payload; its count stays visible in the log, the bytes do not.
        secret = b.bytes().size() - before - 2;
    }
    return c.fail(c.exchange_hiding_tail(b.bytes(), secret), "set_packer ");
}

}  // namespace

const command_table& product_db_commands() {
    static const command_table rows = {
        {cmd::clear_db_products_and_messages, clear_db_products_and_messages, op(0x18), password::yes, group::allowed},
        {cmd::get_plu_by_code, described(), op(0x5A), password::yes, group::refused},
        {cmd::delete_plu_data, described(), op(0x54), password::yes, group::allowed},
        {cmd::get_messages_count, described(), op(0xD1), password::yes, group::refused},
        // The collecting commands talk to no scale.
        {cmd::add_message_to_json, add_message_to_json, no_opcode, password::no, group::allowed},
        {cmd::add_category_to_json, add_category_to_json, no_opcode, password::no, group::allowed},
        {cmd::add_product_to_json, add_product_to_json, no_opcode, password::no, group::allowed},
        {cmd::delete_product, delete_product, op(0xFF, 0x0F), password::yes, group::allowed},
        {cmd::add_lot_of_product_to_json, add_lot_of_product_to_json, no_opcode, password::no, group::allowed},
        {cmd::get_strings_count_in_message, described(), op(0xBB), password::yes, group::refused},
        {cmd::create_json_items_file, described(failure_form::quoted), op(0xFF, 0x14), password::yes, group::allowed},
        {cmd::get_json_items_file_status, described(failure_form::quoted), op(0xFF, 0x15), password::yes, group::allowed},
        {cmd::delete_category, delete_category, op(0xFF, 0x25), password::yes, group::allowed},
        {cmd::get_packer, described(), op(0xFF, 0x08), password::yes, group::refused},
        {cmd::set_packer, set_packer, op(0xFF, 0x09), password::yes, group::allowed},
        {cmd::delete_packer, described(), op(0xFF, 0x0A), password::yes, group::allowed},
        {cmd::add_product_rate_to_json, add_product_rate_to_json, no_opcode, password::no, group::allowed},
        {cmd::clear_db_ff11, nullptr, op(0xFF, 0x11), password::yes, group::not_listed},
        {cmd::clear_db_ba, nullptr, op(0xBA), password::yes, group::allowed},
        {cmd::clear_db_b9, nullptr, op(0xB9), password::yes, group::allowed},
    };
    return rows;
}
