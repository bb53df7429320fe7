// Shop data: address, name, user text, currency, rotation and message tags: the command rows. Rows without a handler are accepted and answered 120 until built.

#include "core/command_ids.h"
#include "core/command_table.h"

const command_table& shop_commands() {
    static const command_table rows = {
        {cmd::get_user_text, nullptr, op(0x99), password::yes, group::refused},
        {cmd::set_user_text, nullptr, op(0x9A), password::yes, group::allowed},
        {cmd::get_name_shop, nullptr, op(0x94), password::yes, group::refused},
        {cmd::set_name_shop, nullptr, op(0x95), password::yes, group::allowed},
        {cmd::set_shop_address, nullptr, op(0xFF, 0x20), password::yes, group::allowed},
        {cmd::get_shop_address, nullptr, op(0xFF, 0x21), password::yes, group::refused},
        {cmd::get_user_text_utf8, nullptr, op(0xFF, 0x99), password::yes, group::refused},
        {cmd::set_user_text_utf8, nullptr, op(0xFF, 0x9A), password::yes, group::allowed},
        {cmd::get_name_shop_utf8, nullptr, op(0xFF, 0x94), password::yes, group::refused},
        {cmd::set_name_shop_utf8, nullptr, op(0xFF, 0x95), password::yes, group::allowed},
        {cmd::get_currency, nullptr, op(0xFF, 0x01), password::yes, group::refused},
        {cmd::set_currency, nullptr, op(0xFF, 0x02), password::yes, group::allowed},
        {cmd::set_shop_name_multi_strings, nullptr, op(0xFF, 0x44), password::yes, group::allowed},
        {cmd::get_shop_name_multi_strings, nullptr, op(0xFF, 0x45), password::yes, group::refused},
        {cmd::get_label_rotate_value, nullptr, op(0xFF, 0x54), password::yes, group::refused},
        {cmd::set_label_rotate_value, nullptr, op(0xFF, 0x55), password::yes, group::allowed},
        {cmd::get_json_message_tags, nullptr, op(0xFF, 0x60), password::yes, group::refused},
        {cmd::set_json_message_tags, nullptr, op(0xFF, 0x61), password::yes, group::allowed},
    };
    return rows;
}
