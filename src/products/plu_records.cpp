// Legacy PLU records: basic and extended, Windows-1251 and UTF-8, the PLU count and the group-code mode.

#include <string>

#include "core/command_context.h"
#include "core/command_ids.h"
#include "core/described_command.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "log/logger.h"
#include "products/records.h"

namespace products {

namespace {

// The fields' ranges are the ones the command's row gives them (put_described, read_described).
constexpr std::size_t shelf_life_date_size = 3;
constexpr std::size_t manufactured_date_size = 3;
// Only the top bit marks the goods type; read_plu_extended turns any non-zero byte back into 1.
constexpr std::uint8_t goods_flag = 0x80;
// This value fits the two-byte field and is accepted even above the row's maximum.
constexpr std::uint32_t no_group = 0xFFFF;

// These are the values the scales answer to get_using_group_code; they decide what the two-byte
// field after the tare holds in an extended record.
enum class group_mode { group_code = 0, manufactured_date = 1 };

// A group code in the row's range, or 65,535 for "no group". An absent optional one is 65,535.
int group_code(command_context& c, payload_builder& b, presence need) {
    const param_in* described = described_input(c, param::GroupCode);
    // Without a row for the group code there is no maximum to check against.
    if (!described) return err::unexpected;
    const auto max_group = static_cast<std::uint32_t>(described->max);
    std::uint32_t v = 0;
    // Reading accepts 0 to 65,535, and the row's own maximum is applied afterwards: with a maximum
    // of 999, 1000 is refused but 65,535 passes.
    const int r = need == presence::optional ? read_opt_uint(b.source(), param::GroupCode, 0, no_group, no_group, v)
                                             : read_uint(b.source(), param::GroupCode, 0, no_group, v);
    if (r) return r;
    if (v > max_group && v != no_group) return err::bad_value;
    b.put_u16(v);
    return err::ok;
}

// This lone PLU number is the request payload of both read commands.
int plu_number_payload(command_context& c, byte_buffer& out) {
    payload_builder b(c);
    if (int r = put_described(c, b, param::PLUNumber)) return r;
    out = b.take();
    return err::ok;
}

// The basic record in payload order, PLU number first.
int build_plu_basic(command_context& c, text_form form, byte_buffer& out) {
    const bool win1251 = form == text_form::win1251;
    payload_builder b(c);
    if (int r = put_described(c, b, param::PLUNumber)) return r;
    if (int r = put_described(c, b, param::ItemCode)) return r;
    if (int r = b.text(param::NameFirst, form, name_width, presence::required)) return r;
    if (int r = b.text(param::NameSecond, form, name_width, presence::optional)) return r;
    if (int r = put_described(c, b, param::Price)) return r;
    if (int r = put_described(c, b, param::ShelfLife)) return r;
    if (int r = put_described(c, b, param::Tare)) return r;
    // The group code may be left out only in the Windows-1251 form; the UTF-8 form requires it.
    if (int r = group_code(c, b, win1251 ? presence::optional : presence::required)) return r;
    if (int r = put_described(c, b, param::MessageNumber)) return r;
    // One zero byte sits between the message number and the ROSTEST text; read_plu_basic skips it.
    b.put_u8(0);
    if (int r = b.text(param::ROSTEST, form, rostest_width, presence::required)) return r;
    out = b.take();
    return err::ok;
}

// The reply is read from the item code on, in the order build_plu_basic writes the fields after
// the PLU number.
void read_plu_basic(reply_reader& in, text_form form) {
    in.int_i32(param::ItemCode);
    in.text(param::NameFirst, form, name_width);
    in.text(param::NameSecond, form, name_width);
    in.int_i32(param::Price);
    in.int_u16(param::ShelfLife);
    in.int_u16(param::Tare);
    in.int_u16(param::GroupCode);
    in.int_u16(param::MessageNumber);
    in.skip(1);
    in.text(param::ROSTEST, form, rostest_width);
}

// The manufacturing date of mode 1, packed day << 11 | month << 7 | year. An absent or impossible
// date is refused only after the later fields were checked, so their codes come first.
int manufactured_date(command_context& c, std::uint32_t& packed, bool& refused) {
    // An absent date stays all zero, so its day 0 makes it refused; a present date of another
    // length fails at once, before any later field.
    byte_buffer date(manufactured_date_size, std::byte{0});
    if (c.has(param::ManufacturedDate)) {
        if (int r = c.get_bytes(param::ManufacturedDate, date)) return r;
        if (date.size() != manufactured_date_size) return err::bad_value;
    }
    const auto day = std::to_integer<std::uint32_t>(date[0]);
    const auto month = std::to_integer<std::uint32_t>(date[1]);
    const auto year = std::to_integer<std::uint32_t>(date[2]);
    refused = day < 1 || day > 31 || month < 1 || month > 12 || year > 99;
    // Five bits of day, four of month and seven of year fill 16 bits, so 15 March of year 24 packs
    // to 15·2048 + 3·128 + 24 = 31128.
    packed = day << 11 | month << 7 | year;
    return err::ok;
}

// `mode` is 0 or 1 here, as read_plu_extended_command checks first; it decides whether the field
// after the tare is a group code or a packed date.
void read_plu_extended(reply_reader& in, text_form form, int mode) {
    in.int_i32(param::ItemCode);
    in.text(param::NameFirst, form, name_width);
    in.text(param::NameSecond, form, name_width);
    in.int_u24(param::Price);
    // The low nibble is the label format and the high nibble the barcode format, as
    // build_plu_extended packs them.
    const std::uint32_t format = in.u8();
    in.add(param::LabelFormat, static_cast<int>(format & 0x0F));
    in.add(param::BCFormat, static_cast<int>(format >> 4));
    in.int_u16(param::ShelfLife);
    in.int_u16(param::Tare);
    const std::uint32_t field = in.u16();
    if (mode == static_cast<int>(group_mode::group_code)) {
        in.add(param::GroupCode, static_cast<int>(field));
    } else {
        // This reverses the packing in manufactured_date: day in the top five bits, month in the
        // next four, year in the low seven.
        in.add(param::ManufacturedDate, byte_buffer{static_cast<std::byte>(field >> 11), static_cast<std::byte>((field >> 7) & 0x0F),
                                                    static_cast<std::byte>(field & 0x7F)});
    }
    in.int_u16(param::MessageNumber);
    in.add(param::GoodsType, in.u8() != 0 ? 1 : 0);
    in.text(param::ROSTEST, form, rostest_width);
    in.bytes(param::ShelfLifeDate, shelf_life_date_size);
}

// Sends `payload` and reads the one record of the first reply through `read`.
template <class Read>
int exchange_and_read(command_context& c, const byte_buffer& payload, Read&& read) {
    // Only the first reply is decoded; the reader's finish result goes through c.fail with the
    // same prefix an exchange failure gets.
    const std::string failure = std::string(c.name()) + " ";
    if (int r = c.exchange_or_log(payload, failure)) return r;
    reply_reader in = c.first_reply();
    read(in);
    return c.fail(in.finish(c), failure);
}

int read_plu_extended_command(command_context& c, text_form form) {
    byte_buffer payload;
    if (int r = plu_number_payload(c, payload)) return r;
    int mode = 0;
    // The mode is asked of the scales before the record is requested, so the reply is decoded for
    // the mode they are in; this runs one more command per read.
    if (int r = query_group_code_mode(c, mode)) return r;
    if (mode != static_cast<int>(group_mode::group_code) && mode != static_cast<int>(group_mode::manufactured_date)) {
        // The two bytes at offset 70 mean nothing we know of in this mode: better no record than a wrong one.
        Logger::e(std::string(c.name()) + ": unknown group code mode " + std::to_string(mode));
        return err::bad_group_code_mode;
    }
    return exchange_and_read(c, payload, [&](reply_reader& in) { read_plu_extended(in, form, mode); });
}

int write_plu_basic(command_context& c, text_form form) {
    byte_buffer payload;
    if (int r = build_plu_basic(c, form, payload)) return r;
    // The basic record is sent as it is, without the block that extended records and message lines
    // go through.
    return c.exchange_or_log(payload, std::string(c.name()) + " ");
}

int read_plu_basic_command(command_context& c, text_form form) {
    byte_buffer payload;
    if (int r = plu_number_payload(c, payload)) return r;
    return exchange_and_read(c, payload, [&](reply_reader& in) { read_plu_basic(in, form); });
}

int write_plu_extended(command_context& c, text_form form) {
    // The record is added to the PLU block, and the block taken back is sent; a failure in either
    // step sends nothing.
    if (int r = add_plu_to_block(c, form)) return r;
    byte_buffer block;
    if (int r = take_block(c, block_kind::plu, form, block)) return r;
    return c.exchange_or_log(block, std::string(c.name()) + " ");
}

}  // namespace



// Builds the extended record in payload order: PLU number, item code, names, price, the shared
// format byte, shelf life, tare, the mode-dependent field, message number, goods flag, ROSTEST and
// the three-byte shelf-life date.
int build_plu_extended(command_context& c, text_form form, byte_buffer& out) {
    payload_builder b(c);
    if (int r = put_described(c, b, param::PLUNumber)) return r;
    if (int r = put_described(c, b, param::ItemCode)) return r;
    if (int r = b.text(param::NameFirst, form, name_width, presence::required)) return r;
    if (int r = b.text(param::NameSecond, form, name_width, presence::optional)) return r;
    if (int r = put_described(c, b, param::Price)) return r;
    // Both formats share one byte, a nibble each: the row's range keeps them to four bits.
    std::uint32_t label = 0, barcode = 0;
    if (int r = read_described(c, param::LabelFormat, label)) return r;
    if (int r = read_described(c, param::BCFormat, barcode)) return r;
    // For example, label format 3 and barcode format 5 give the byte 0x53.
    b.put_u8(barcode << 4 | label);
    if (int r = put_described(c, b, param::ShelfLife)) return r;
    if (int r = put_described(c, b, param::Tare)) return r;

    int mode = 0;
    // This runs get_using_group_code on the scales each time a record is built, before the layout
    // of the next field can be chosen.
    if (int r = query_group_code_mode(c, mode)) return r;
    bool date_refused = false;
    if (mode == static_cast<int>(group_mode::group_code)) {
        if (int r = group_code(c, b, presence::required)) return r;
    } else if (mode == static_cast<int>(group_mode::manufactured_date)) {
        std::uint32_t packed = 0;
        if (int r = manufactured_date(c, packed, date_refused)) return r;
        // The packed date is written even when refused; the refusal is returned only after the
        // remaining fields were checked.
        b.put_u16(packed);
    } else {
        Logger::e("group code mode " + std::to_string(mode) + " is neither 0 nor 1");
        return err::bad_value;
    }

    if (int r = put_described(c, b, param::MessageNumber)) return r;
    std::uint32_t goods = 0;
    if (int r = read_described(c, param::GoodsType, goods)) return r;
    b.put_u8(goods != 0 ? goods_flag : 0);
    if (int r = b.text(param::ROSTEST, form, rostest_width, presence::required)) return r;
    byte_buffer shelf_life_date(shelf_life_date_size, std::byte{0});
    // An absent shelf-life date is sent as three zero bytes; a present one must be exactly three
    // bytes long.
    if (c.has(param::ShelfLifeDate)) {
        if (int r = c.get_bytes(param::ShelfLifeDate, shelf_life_date)) return r;
        if (shelf_life_date.size() != shelf_life_date_size) return err::bad_value;
    }
    b.put(shelf_life_date);
    if (date_refused) return err::bad_value;
    out = b.take();
    return err::ok;
}

// Failed replies are skipped, and the first byte of each successful one is that scale's mode. A
// short reply gives err::bad_length, and two differing modes give err::bad_group_code_mode.
int query_group_code_mode(command_context& c, int& mode) {
    if (int r = c.run(cmd::get_using_group_code)) return r;
    int answered = -1;
    // Every scale that answered must be in the same mode: a record packed for one mode would be
    // read as the other field on a scale in the other mode.
    for (const scale_reply& reply : c.replies()) {
        if (reply.result != err::ok) continue;
        reply_reader in = reply.reader();
        const int scale_mode = static_cast<int>(in.u8());
        if (!in.ok()) {
            Logger::e("get_using_group_code: short reply from " + reply.scale->ip);
            return err::bad_length;
        }
        if (answered < 0) {
            answered = scale_mode;
        } else if (scale_mode != answered) {
            Logger::e("group code mode " + std::to_string(scale_mode) + " of " + reply.scale->ip + " differs from mode " +
                      std::to_string(answered) + " of the first scale");
            return err::bad_group_code_mode;
        }
    }
    // When no scale answered successfully, mode 0, the group-code layout, is assumed.
    mode = answered < 0 ? 0 : answered;
    return err::ok;
}

// Each command below logs its start and differs from its pair only in the text form: Windows-1251
// or UTF-8.
int set_plu_data(command_context& c) {
    c.log_start();
    return write_plu_basic(c, text_form::win1251);
}

int set_plu_data_utf8(command_context& c) {
    c.log_start();
    return write_plu_basic(c, text_form::utf8);
}

// The read commands send only the PLU number and fill the context through the reply reader.
int get_plu_data(command_context& c) {
    c.log_start();
    return read_plu_basic_command(c, text_form::win1251);
}

int get_plu_data_utf8(command_context& c) {
    c.log_start();
    return read_plu_basic_command(c, text_form::utf8);
}

int set_plu_data_extended(command_context& c) {
    c.log_start();
    return write_plu_extended(c, text_form::win1251);
}

int set_plu_data_extended_utf8(command_context& c) {
    c.log_start();
    return write_plu_extended(c, text_form::utf8);
}

int get_plu_data_extended(command_context& c) {
    c.log_start();
    return read_plu_extended_command(c, text_form::win1251);
}

int get_plu_data_extended_utf8(command_context& c) {
    c.log_start();
    return read_plu_extended_command(c, text_form::utf8);
}

}  // namespace products
