// Shop data: address, name, user text, currency, rotation and message tags. The driver keeps none of
// it; each command passes one value through to the scale or back, as its description says: a value
// written or read whole (one byte or a u16-counted run), or one numbered line of the shop name or user
// text (a fixed Windows-1251 field or a u16-counted UTF-8 run).

#include "core/command_ids.h"
#include "core/command_table.h"
#include "core/described_command.h"

const command_table& shop_commands() {
    static const command_table rows = {
        {cmd::get_user_text, described(), op(0x99), password::yes, group::refused},
        {cmd::set_user_text, described(), op(0x9A), password::yes, group::allowed},
        {cmd::get_name_shop, described(), op(0x94), password::yes, group::refused},
        {cmd::set_name_shop, described(), op(0x95), password::yes, group::allowed},
        {cmd::set_shop_address, described(), op(0xFF, 0x20), password::yes, group::allowed},
        {cmd::get_shop_address, described(), op(0xFF, 0x21), password::yes, group::refused},
        {cmd::get_user_text_utf8, described(), op(0xFF, 0x99), password::yes, group::refused},
        {cmd::set_user_text_utf8, described(), op(0xFF, 0x9A), password::yes, group::allowed},
        {cmd::get_name_shop_utf8, described(), op(0xFF, 0x94), password::yes, group::refused},
        {cmd::set_name_shop_utf8, described(), op(0xFF, 0x95), password::yes, group::allowed},
        {cmd::get_currency, described(), op(0xFF, 0x01), password::yes, group::refused},
        {cmd::set_currency, described(), op(0xFF, 0x02), password::yes, group::allowed},
        {cmd::set_shop_name_multi_strings, described(), op(0xFF, 0x44), password::yes, group::allowed},
        {cmd::get_shop_name_multi_strings, described(), op(0xFF, 0x45), password::yes, group::refused},
        {cmd::get_label_rotate_value, described(), op(0xFF, 0x54), password::yes, group::refused},
        {cmd::set_label_rotate_value, described(), op(0xFF, 0x55), password::yes, group::allowed},
        {cmd::get_json_message_tags, described(), op(0xFF, 0x60), password::yes, group::refused},
        {cmd::set_json_message_tags, described(), op(0xFF, 0x61), password::yes, group::allowed},
    };
    return rows;
}
