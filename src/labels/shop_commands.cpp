// Shop data: address, name, user text, currency, rotation and message tags. The driver keeps none of
// it; each command passes one value through to the scale or back, as its description says: a value
// written or read whole (one byte or a u16-counted run), or one numbered line of the shop name or user
// text (a fixed Windows-1251 field or a u16-counted UTF-8 run).

#include "core/command_ids.h"
#include "core/command_table.h"
#include "core/described_command.h"
#include "labels/labels_descriptions.h"

// Every row's handler is described(), so each command's traffic follows the description beside it.
// Getters take group::refused and setters group::allowed. The Windows-1251 line commands use the
// one-byte codes 0x94 and 0x95 for the shop name and 0x99 and 0x9A for user text, and their UTF-8
// forms use the same second byte behind 0xFF.
const command_table& shop_commands() {
    using namespace labels_docs;
    // The Windows-1251 writers bound a line to 0..30 over 5 user-text lines and to 0..28 over 2
    // shop-name lines; the UTF-8 writers allow 10 user-text lines and bound no width. A missing
    // line number gives -7, except for get_name_shop_utf8, which gives -104. Byte runs and JSON
    // are bounded by their u16 count.
    static const command_table& rows = *new command_table{
        {cmd::get_user_text, described(), op(0x99), password::yes, group::refused, input::cleared, 0,
         line_reader(StaticTextProp, 5, k::text_1251, -7, "Reads a user text line.")},
        {cmd::set_user_text, described(), op(0x9A), password::yes, group::allowed, input::cleared, 0,
         line_writer(StaticTextProp, 5, k::text_1251, 30, "Writes a user text line.")},
        {cmd::get_name_shop, described(), op(0x94), password::yes, group::refused, input::cleared, 0,
         line_reader(ShopName, 2, k::text_1251, -7, "Reads a line of the shop name.")},
        {cmd::set_name_shop, described(), op(0x95), password::yes, group::allowed, input::cleared, 0,
         line_writer(ShopName, 2, k::text_1251, 28, "Writes a line of the shop name.")},
        {cmd::set_shop_address, described(), op(0xFF, 0x20), password::yes, group::allowed, input::cleared, 0,
         value_writer(ShopAddress, k::bytes, "Writes the shop address.")},
        {cmd::get_shop_address, described(), op(0xFF, 0x21), password::yes, group::refused, input::cleared, 0,
         value_reader(ShopAddress, k::bytes, "Reads the shop address.")},
        {cmd::get_user_text_utf8, described(), op(0xFF, 0x99), password::yes, group::refused, input::cleared, 0,
         line_reader(StaticTextProp, 10, k::utf8, -7, "Reads a user text line in UTF-8.")},
        {cmd::set_user_text_utf8, described(), op(0xFF, 0x9A), password::yes, group::allowed, input::cleared, 0,
         line_writer(StaticTextProp, 10, k::utf8, 0, "Writes a user text line in UTF-8.")},
        {cmd::get_name_shop_utf8, described(), op(0xFF, 0x94), password::yes, group::refused, input::cleared, 0,
         line_reader(ShopName, 2, k::utf8, -104, "Reads a line of the shop name in UTF-8.")},
        {cmd::set_name_shop_utf8, described(), op(0xFF, 0x95), password::yes, group::allowed, input::cleared, 0,
         line_writer(ShopName, 2, k::utf8, 0, "Writes a line of the shop name in UTF-8.")},
        {cmd::get_currency, described(), op(0xFF, 0x01), password::yes, group::refused, input::cleared, 0,
         value_reader(CurrencyCode, k::u8, "Reads the scale's currency.")},
        {cmd::set_currency, described(), op(0xFF, 0x02), password::yes, group::allowed, input::cleared, 0,
         value_writer(CurrencyCode, k::u8, "Sets the scale's currency.")},
        {cmd::set_shop_name_multi_strings, described(), op(0xFF, 0x44), password::yes, group::allowed, input::cleared, 0,
         value_writer(ShopName, k::bytes, "Writes the whole shop name.")},
        {cmd::get_shop_name_multi_strings, described(), op(0xFF, 0x45), password::yes, group::refused, input::cleared, 0,
         value_reader(ShopName, k::bytes, "Reads the whole shop name.")},
        {cmd::get_label_rotate_value, described(), op(0xFF, 0x54), password::yes, group::refused, input::cleared, 0,
         value_reader(Rotate, k::u8, "Reads the label rotation.")},
        {cmd::set_label_rotate_value, described(), op(0xFF, 0x55), password::yes, group::allowed, input::cleared, 0,
         value_writer(Rotate, k::u8, "Sets the label rotation.")},
        {cmd::get_json_message_tags, described(), op(0xFF, 0x60), password::yes, group::refused, input::cleared, 0,
         value_reader(JsonMessageTags, k::json, "Reads the message tags.")},
        {cmd::set_json_message_tags, described(), op(0xFF, 0x61), password::yes, group::allowed, input::cleared, 0,
         value_writer(JsonMessageTags, k::json, "Writes the message tags.")},
    };
    // Built once and never freed, so the same table comes back on every call and stays valid for
    // the process's life, even while static destructors run.
    return rows;
}
