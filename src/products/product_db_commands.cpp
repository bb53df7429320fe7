// The product database: the JSON items collection and the database commands: the command rows. Rows without a handler are accepted and answered 120 until built.

#include "core/command_ids.h"
#include "core/command_table.h"

const command_table& product_db_commands() {
    static const command_table rows = {
        {cmd::clear_db_products_and_messages, nullptr, op(0x18), password::yes, group::allowed},
        {cmd::get_plu_by_code, nullptr, op(0x5A), password::yes, group::refused},
        {cmd::delete_plu_data, nullptr, op(0x54), password::yes, group::allowed},
        {cmd::get_messages_count, nullptr, op(0xD1), password::yes, group::refused},
        {cmd::add_message_to_json, nullptr, no_opcode, password::yes, group::allowed},
        {cmd::add_category_to_json, nullptr, no_opcode, password::yes, group::allowed},
        {cmd::add_product_to_json, nullptr, no_opcode, password::yes, group::allowed},
        {cmd::delete_product, nullptr, op(0xFF, 0x0F), password::yes, group::allowed},
        {cmd::add_lot_of_product_to_json, nullptr, no_opcode, password::yes, group::allowed},
        {cmd::get_strings_count_in_message, nullptr, op(0xBB), password::yes, group::refused},
        {cmd::create_json_items_file, nullptr, op(0xFF, 0x14), password::yes, group::allowed},
        {cmd::get_json_items_file_status, nullptr, op(0xFF, 0x15), password::yes, group::allowed},
        {cmd::delete_category, nullptr, op(0xFF, 0x25), password::yes, group::allowed},
        {cmd::get_packer, nullptr, op(0xFF, 0x08), password::yes, group::refused},
        {cmd::set_packer, nullptr, op(0xFF, 0x09), password::yes, group::allowed},
        {cmd::delete_packer, nullptr, op(0xFF, 0x0A), password::yes, group::allowed},
        {cmd::add_product_rate_to_json, nullptr, no_opcode, password::yes, group::allowed},
        {cmd::clear_db_ff11, nullptr, op(0xFF, 0x11), password::yes, group::not_listed},
        {cmd::clear_db_ba, nullptr, op(0xBA), password::yes, group::allowed},
        {cmd::clear_db_b9, nullptr, op(0xB9), password::yes, group::allowed},
    };
    return rows;
}
