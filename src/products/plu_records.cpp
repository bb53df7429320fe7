// Legacy PLU records: basic and extended, Windows-1251 and UTF-8, the PLU count and the group-code mode.

#include <string>

#include "core/command_ids.h"
#include "core/device.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "log/logger.h"
#include "products/record_blocks.h"
#include "products/record_builder.h"

using products::presence;
using products::record_builder;
using products::record_reader;
using products::text_form;
using products::exchange_and_read;
using products::send_with_password;

namespace {

constexpr std::uint32_t max_plu = 0xFFFF;
constexpr std::uint32_t max_item_code = 9999999;
constexpr std::uint32_t max_price_basic_1251 = 999999;
constexpr std::uint32_t max_price = 9999999;
constexpr std::uint32_t max_shelf_life = 9999;
constexpr std::uint32_t max_tare = 15000;
constexpr std::uint32_t max_format = 15;
constexpr std::size_t shelf_life_date_size = 3;
constexpr std::size_t manufactured_date_size = 3;
constexpr std::uint8_t goods_flag = 0x80;

enum class group_mode { group_code = 0, manufactured_date = 1 };

int plu_number_payload(device& d, byte_buffer& out) {
    record_builder b(d);
    if (int r = b.u16(param::PLUNumber, 1, max_plu)) return r;
    out = b.take();
    return err::ok;
}

// The basic record in payload order, PLU number first.
int build_plu_basic(device& d, text_form form, byte_buffer& out) {
    const bool win1251 = form == text_form::win1251;
    record_builder b(d);
    if (int r = b.u16(param::PLUNumber, 1, max_plu)) return r;
    if (int r = b.u32(param::ItemCode, 1, max_item_code)) return r;
    if (int r = b.text(param::NameFirst, form, products::name_width, presence::required)) return r;
    if (int r = b.text(param::NameSecond, form, products::name_width, presence::optional)) return r;
    if (int r = b.u32(param::Price, 0, win1251 ? max_price_basic_1251 : max_price)) return r;
    if (int r = b.u16(param::ShelfLife, 0, max_shelf_life)) return r;
    if (int r = b.u16(param::Tare, 0, max_tare)) return r;
    if (int r = b.group_code(win1251 ? presence::optional : presence::required)) return r;
    if (int r = b.u16(param::MessageNumber, 0, 0xFFFF)) return r;
    b.put_u8(0);
    if (int r = b.text(param::ROSTEST, form, products::rostest_width, presence::required)) return r;
    out = b.take();
    return err::ok;
}

void read_plu_basic(record_reader& in, text_form form) {
    in.int_i32(param::ItemCode);
    in.text(param::NameFirst, form, products::name_width);
    in.text(param::NameSecond, form, products::name_width);
    in.int_i32(param::Price);
    in.int_u16(param::ShelfLife);
    in.int_u16(param::Tare);
    in.int_u16(param::GroupCode);
    in.int_u16(param::MessageNumber);
    in.skip(1);
    in.text(param::ROSTEST, form, products::rostest_width);
}

// The manufacturing date of mode 1, packed day << 11 | month << 7 | year. An absent or impossible
// date is refused only after the later fields were checked, so their codes come first.
int manufactured_date(device& d, std::uint32_t& packed, bool& refused) {
    byte_buffer date(manufactured_date_size, std::byte{0});
    if (d.input_params_.count(param::ManufacturedDate)) {
        if (int r = d.get_bytes_array_param(param::ManufacturedDate, d.input_params_, date)) return r;
        if (date.size() != manufactured_date_size) return err::bad_value;
    }
    const auto day = std::to_integer<std::uint32_t>(date[0]);
    const auto month = std::to_integer<std::uint32_t>(date[1]);
    const auto year = std::to_integer<std::uint32_t>(date[2]);
    refused = day < 1 || day > 31 || month < 1 || month > 12 || year > 99;
    packed = day << 11 | month << 7 | year;
    return err::ok;
}

void read_plu_extended(record_reader& in, text_form form, int mode) {
    in.int_i32(param::ItemCode);
    in.text(param::NameFirst, form, products::name_width);
    in.text(param::NameSecond, form, products::name_width);
    in.int_u24(param::Price);
    const std::uint32_t format = in.u8();
    in.add(param::LabelFormat, static_cast<int>(format & 0x0F));
    in.add(param::BCFormat, static_cast<int>(format >> 4));
    in.int_u16(param::ShelfLife);
    in.int_u16(param::Tare);
    const std::uint32_t field = in.u16();
    if (mode == static_cast<int>(group_mode::group_code)) {
        in.add(param::GroupCode, static_cast<int>(field));
    } else {
        in.add(param::ManufacturedDate, byte_buffer{static_cast<std::byte>(field >> 11), static_cast<std::byte>((field >> 7) & 0x0F),
                                                    static_cast<std::byte>(field & 0x7F)});
    }
    in.int_u16(param::MessageNumber);
    in.add(param::GoodsType, in.u8() != 0 ? 1 : 0);
    in.text(param::ROSTEST, form, products::rostest_width);
    in.bytes(param::ShelfLifeDate, shelf_life_date_size);
}

int read_plu_extended_command(device& d, const char* name, CommandType command, text_form form) {
    byte_buffer payload;
    if (int r = plu_number_payload(d, payload)) return r;
    int mode = 0;
    if (int r = products::query_group_code_mode(d, mode)) return r;
    if (mode != static_cast<int>(group_mode::group_code) && mode != static_cast<int>(group_mode::manufactured_date)) {
        // The two bytes at offset 70 mean nothing we know of in this mode: better no record than a wrong one.
        Logger::e(std::string(name) + ": unknown group code mode " + std::to_string(mode));
        return err::bad_group_code_mode;
    }
    return exchange_and_read(d, name, command, payload,
                             [&](record_reader& in) { read_plu_extended(in, form, mode); });
}

int write_plu_basic(device& d, const char* name, CommandType command, text_form form) {
    byte_buffer payload;
    if (int r = build_plu_basic(d, form, payload)) return r;
    return send_with_password(d, name, command, payload);
}

int read_plu_basic_command(device& d, const char* name, CommandType command, text_form form) {
    byte_buffer payload;
    if (int r = plu_number_payload(d, payload)) return r;
    return exchange_and_read(d, name, command, payload,
                             [&](record_reader& in) { read_plu_basic(in, form); });
}

int write_plu_extended(device& d, const char* name, CommandType command, text_form form, int (device::*append)()) {
    if (int r = (d.*append)()) return r;
    byte_buffer block;
    if (int r = products::take_block(d, products::block_kind::plu, form, block)) return r;
    return send_with_password(d, name, command, block);
}

}  // namespace

namespace products {

int build_plu_extended(device& d, text_form form, byte_buffer& out) {
    record_builder b(d);
    if (int r = b.u16(param::PLUNumber, 1, max_plu)) return r;
    if (int r = b.u32(param::ItemCode, 1, max_item_code)) return r;
    if (int r = b.text(param::NameFirst, form, name_width, presence::required)) return r;
    if (int r = b.text(param::NameSecond, form, name_width, presence::optional)) return r;
    if (int r = b.u24(param::Price, 0, max_price)) return r;
    std::uint32_t label = 0, barcode = 0;
    if (int r = d.input_uint(param::LabelFormat, 0, max_format, label)) return r;
    if (int r = d.input_uint(param::BCFormat, 0, max_format, barcode)) return r;
    b.put_u8(barcode << 4 | label);
    if (int r = b.u16(param::ShelfLife, 0, max_shelf_life)) return r;
    if (int r = b.u16(param::Tare, 0, max_tare)) return r;

    int mode = 0;
    if (int r = query_group_code_mode(d, mode)) return r;
    bool date_refused = false;
    if (mode == static_cast<int>(group_mode::group_code)) {
        if (int r = b.group_code(presence::required)) return r;
    } else if (mode == static_cast<int>(group_mode::manufactured_date)) {
        std::uint32_t packed = 0;
        if (int r = manufactured_date(d, packed, date_refused)) return r;
        b.put_u16(packed);
    } else {
        Logger::e("group code mode " + std::to_string(mode) + " is neither 0 nor 1");
        return err::bad_value;
    }

    if (int r = b.u16(param::MessageNumber, 0, 0xFFFF)) return r;
    std::uint32_t goods = 0;
    if (int r = d.input_uint(param::GoodsType, 0, 0xFFFFFFFF, goods)) return r;
    b.put_u8(goods != 0 ? goods_flag : 0);
    if (int r = b.text(param::ROSTEST, form, rostest_width, presence::required)) return r;
    byte_buffer shelf_life_date(shelf_life_date_size, std::byte{0});
    if (d.input_params_.count(param::ShelfLifeDate)) {
        if (int r = d.get_bytes_array_param(param::ShelfLifeDate, d.input_params_, shelf_life_date)) return r;
        if (shelf_life_date.size() != shelf_life_date_size) return err::bad_value;
    }
    b.put(shelf_life_date);
    if (date_refused) return err::bad_value;
    out = b.take();
    return err::ok;
}

int query_group_code_mode(device& d, int& mode) {
    if (int r = d.get_using_group_code()) return r;
    int answered = 0;
    if (d.get_int_param(param::UseGroupCodeAsProp, d.output_params_, answered, false) != err::ok) answered = 0;
    // Every scale that answered must be in the same mode: a record packed for one mode would be
    // read as the other field on a scale in the other mode.
    for (const auto& [address, result] : d.command_results_) {
        if (result != err::ok) continue;
        auto reply = d.responses_.find(address);
        if (reply == d.responses_.end()) continue;
        const std::size_t at = payload_offset(d, cmd::get_using_group_code);
        if (reply->second.size() <= at) {
            Logger::e("get_using_group_code: short reply from " + address);
            return err::bad_length;
        }
        const int scale_mode = std::to_integer<int>(reply->second[at]);
        if (scale_mode != answered) {
            Logger::e("group code mode " + std::to_string(scale_mode) + " of " + address + " differs from mode " +
                      std::to_string(answered) + " of the first scale");
            return err::bad_group_code_mode;
        }
    }
    mode = answered;
    return err::ok;
}

}  // namespace products

int device::set_plu_data() {
    Logger::i("'set_plu_data' start");
    return write_plu_basic(*this, "set_plu_data", cmd::set_plu_data, text_form::win1251);
}

int device::set_plu_data_utf8() {
    Logger::i("'set_plu_data_utf8' start");
    return write_plu_basic(*this, "set_plu_data_utf8", cmd::set_plu_data_utf8, text_form::utf8);
}

int device::get_plu_data() {
    Logger::i("'get_plu_data' start");
    return read_plu_basic_command(*this, "get_plu_data", cmd::get_plu_data, text_form::win1251);
}

int device::get_plu_data_utf8() {
    Logger::i("'get_plu_data_utf8' start");
    return read_plu_basic_command(*this, "get_plu_data_utf8", cmd::get_plu_data_utf8, text_form::utf8);
}

int device::set_plu_data_extended() {
    Logger::i("'set_plu_data_extended' start");
    return write_plu_extended(*this, "set_plu_data_extended", cmd::set_plu_data_extended, text_form::win1251,
                              &device::add_plu_to_block);
}

int device::set_plu_data_extended_utf8() {
    Logger::i("'set_plu_data_extended_utf8' start");
    return write_plu_extended(*this, "set_plu_data_extended_utf8", cmd::set_plu_data_extended_utf8, text_form::utf8,
                              &device::add_plu_to_block_utf8);
}

int device::get_plu_data_extended() {
    Logger::i("'get_plu_data_extended' start");
    return read_plu_extended_command(*this, "get_plu_data_extended", cmd::get_plu_data_extended, text_form::win1251);
}

int device::get_plu_data_extended_utf8() {
    Logger::i("'get_plu_data_extended_utf8' start");
    return read_plu_extended_command(*this, "get_plu_data_extended_utf8", cmd::get_plu_data_extended_utf8,
                                     text_form::utf8);
}

int device::get_plu_count() {
    Logger::i("'get_plu_count' start");
    return exchange_and_read(*this, "get_plu_count", cmd::get_plu_count, {},
                             [](record_reader& in) { in.int_u16(param::PLUCount); });
}

int device::get_using_group_code() {
    Logger::i("'get_using_group_code' start");
    return exchange_and_read(*this, "get_using_group_code", cmd::get_using_group_code, {}, [](record_reader& in) { in.int_u8(param::UseGroupCodeAsProp); });
}

int device::set_using_group_code() {
    Logger::i("'set_using_group_code' start");
    record_builder b(*this);
    if (int r = b.u8(param::UseGroupCodeAsProp, 0, 1)) return r;
    return send_with_password(*this, "set_using_group_code", cmd::set_using_group_code, b.bytes());
}
