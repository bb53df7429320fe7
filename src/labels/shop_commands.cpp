// Shop data: address, name, user text, currency, rotation and message tags. The driver keeps none of
// it; each command passes one value through to the scale or back. Four shapes serve all eighteen rows:
// a value written or read whole (one byte or a u16-counted run), and one numbered line of the shop
// name or user text written or read (a fixed Windows-1251 field or a u16-counted UTF-8 run).

#include <cstdint>
#include <string>

#include "core/command_context.h"
#include "core/command_ids.h"
#include "core/command_table.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"

namespace labels {
namespace {

// The failure line of every command here: its bare name, a blank, then the code.
std::string failure(const command_context& c) { return std::string(c.name()) + " "; }

// ---- a value written or read whole ----

enum class wire_form {
    one_byte,  // an int sent as its low byte; read back as 0 to 255
    byte_run,  // a byte array behind its u16 count, passed through unchanged
};

struct shop_value {
    ParamType p;
    wire_form form;
};

command_handler value_setter(shop_value v) {
    return [v](command_context& c) {
        c.log_start();
        payload_builder b(c);
        if (v.form == wire_form::byte_run) {
            if (int r = b.counted_bytes(v.p, count_width::u16)) return r;
        } else {
            // No range check: the scale gets the low byte of whatever was given.
            if (int r = b.u8(v.p, 0, UINT32_MAX)) return r;
        }
        return c.exchange_or_log(b.bytes(), failure(c));
    };
}

command_handler value_getter(shop_value v) {
    return [v](command_context& c) {
        c.log_start();
        if (int r = c.exchange_or_log({}, failure(c))) return r;
        reply_reader in = c.first_reply();
        if (v.form == wire_form::byte_run)
            in.add(v.p, in.counted(count_width::u16));
        else
            in.int_u8(v.p);
        return c.fail(in.finish(c), failure(c));
    };
}

constexpr shop_value shop_address{param::ShopAddress, wire_form::byte_run};
constexpr shop_value shop_name_lines{param::ShopName, wire_form::byte_run};
constexpr shop_value message_tags{param::JsonMessageTags, wire_form::byte_run};
constexpr shop_value currency{param::CurrencyCode, wire_form::one_byte};
constexpr shop_value rotation{param::Rotate, wire_form::one_byte};

// ---- one numbered line of the shop name or the user text ----

struct text_line {
    ParamType text;
    std::uint32_t last_line;  // lines are numbered from 1
    text_form form;
    std::size_t width;          // of the Windows-1251 field
    bool presence_checked;      // an absent line number is -104 (after a presence warning), not -7
};

int line_number(command_context& c, const text_line& l, payload_builder& b) {
    if (l.presence_checked && !c.has_all({param::StringNumber})) return err::bad_value;
    return b.u8(param::StringNumber, 1, l.last_line);
}

command_handler line_writer(text_line l) {
    return [l](command_context& c) {
        c.log_start();
        payload_builder b(c);
        if (int r = line_number(c, l, b)) return r;
        if (int r = b.text(l.text, l.form, l.width, presence::required)) return r;
        return c.exchange_or_log(b.bytes(), failure(c));
    };
}

command_handler line_reader(text_line l) {
    return [l](command_context& c) {
        c.log_start();
        payload_builder b(c);
        if (int r = line_number(c, l, b)) return r;
        if (int r = c.exchange_or_log(b.bytes(), failure(c))) return r;
        reply_reader in = c.first_reply();
        if (l.form == text_form::utf8)
            in.text(l.text, text_form::utf8, 0);
        else
            // The Windows-1251 line is the whole payload, as long as the frame's length byte says.
            in.win1251(l.text, in.declared_size());
        return c.fail(in.finish(c), failure(c));
    };
}

constexpr std::size_t shop_name_width = 28;
constexpr std::size_t user_text_width = 30;

constexpr text_line shop_name_1251{param::ShopName, 2, text_form::win1251, shop_name_width, false};
constexpr text_line shop_name_utf8{param::ShopName, 2, text_form::utf8, 0, false};
constexpr text_line shop_name_utf8_read{param::ShopName, 2, text_form::utf8, 0, true};
constexpr text_line user_text_1251{param::StaticTextProp, 5, text_form::win1251, user_text_width, false};
constexpr text_line user_text_utf8{param::StaticTextProp, 10, text_form::utf8, 0, false};

}  // namespace
}  // namespace labels

using namespace labels;

const command_table& shop_commands() {
    static const command_table rows = {
        {cmd::get_user_text, line_reader(user_text_1251), op(0x99), password::yes, group::refused},
        {cmd::set_user_text, line_writer(user_text_1251), op(0x9A), password::yes, group::allowed},
        {cmd::get_name_shop, line_reader(shop_name_1251), op(0x94), password::yes, group::refused},
        {cmd::set_name_shop, line_writer(shop_name_1251), op(0x95), password::yes, group::allowed},
        {cmd::set_shop_address, value_setter(shop_address), op(0xFF, 0x20), password::yes, group::allowed},
        {cmd::get_shop_address, value_getter(shop_address), op(0xFF, 0x21), password::yes, group::refused},
        {cmd::get_user_text_utf8, line_reader(user_text_utf8), op(0xFF, 0x99), password::yes, group::refused},
        {cmd::set_user_text_utf8, line_writer(user_text_utf8), op(0xFF, 0x9A), password::yes, group::allowed},
        {cmd::get_name_shop_utf8, line_reader(shop_name_utf8_read), op(0xFF, 0x94), password::yes, group::refused},
        {cmd::set_name_shop_utf8, line_writer(shop_name_utf8), op(0xFF, 0x95), password::yes, group::allowed},
        {cmd::get_currency, value_getter(currency), op(0xFF, 0x01), password::yes, group::refused},
        {cmd::set_currency, value_setter(currency), op(0xFF, 0x02), password::yes, group::allowed},
        {cmd::set_shop_name_multi_strings, value_setter(shop_name_lines), op(0xFF, 0x44), password::yes, group::allowed},
        {cmd::get_shop_name_multi_strings, value_getter(shop_name_lines), op(0xFF, 0x45), password::yes, group::refused},
        {cmd::get_label_rotate_value, value_getter(rotation), op(0xFF, 0x54), password::yes, group::refused},
        {cmd::set_label_rotate_value, value_setter(rotation), op(0xFF, 0x55), password::yes, group::allowed},
        {cmd::get_json_message_tags, value_getter(message_tags), op(0xFF, 0x60), password::yes, group::refused},
        {cmd::set_json_message_tags, value_setter(message_tags), op(0xFF, 0x61), password::yes, group::allowed},
    };
    return rows;
}
