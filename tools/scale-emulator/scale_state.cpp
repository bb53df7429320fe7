/*
 * Counts the distinct PLU and message numbers a scale holds, and writes the state record as the 73
 * bytes answered for 0x11, field by field through the wire put helpers.
 */
#include <set>

#include "wire.h"

namespace emu {

const plu_record* scale_state::find_plu(std::uint16_t number, bool utf8, bool extended) const {
    auto it = plus.find({number, utf8, extended});
    return it == plus.end() ? nullptr : &it->second;
}

std::size_t scale_state::plu_numbers() const {
    std::set<std::uint16_t> numbers;
    // Records are keyed by number and form, so PLU 5 stored both as basic and as UTF-8 counts
    // once; the set removes the repeats.
    for (const auto& entry : plus) numbers.insert(std::get<0>(entry.first));
    return numbers.size();
}

std::size_t scale_state::message_numbers() const {
    std::set<std::uint16_t> numbers;
    for (const auto& entry : messages) numbers.insert(entry.first.first);
    return numbers.size();
}

bytes state_record_bytes(const scale_state& s) {
    using namespace wire;
    const state_record& r = s.record;
    auto put_raw = [](bytes& b, const auto& a) { b.insert(b.end(), a.begin(), a.end()); };
    // A forced value of 0 or more wins over the stored count; -1 uses the count. Either one is cut
    // to 16 bits.
    auto count_or = [](int forced, std::size_t counted) {
        return static_cast<std::uint16_t>(forced >= 0 ? static_cast<std::size_t>(forced) : counted);
    };
    bytes b;
    b.reserve(state_record_size);
    // The appends must follow state_record's field order; their sizes add up to state_record_size,
    // 73 bytes, with cost before price.
    put_raw(b, r.version);
    put_u16(b, r.embodiment);
    put_raw(b, r.date_lp);
    put_u16(b, count_or(r.plu_count, s.plu_numbers()));
    put_u16(b, count_or(r.messages_count, s.message_numbers()));
    put_u8(b, r.strings_count_in_message);
    put_u8(b, r.weight_limit);
    put_u8(b, r.discreteness);
    put_u8(b, r.scales_number);
    put_u16(b, r.label_number);
    put_u16(b, r.mode);
    put_u8(b, r.advanced_mode);
    put_u8(b, r.keyboard_mode);
    put_raw(b, r.date);
    put_raw(b, r.time);
    put_u8(b, r.date_format);
    put_u8(b, r.time_format);
    put_u8(b, r.reserved);
    put_u8(b, r.point_position);
    put_u8(b, r.packaging_on);
    put_u8(b, r.sound_on);
    put_u8(b, r.print_mode);
    put_u16(b, r.auto_print_weight);
    put_u8(b, r.printer_mode);
    put_u8(b, r.weight_device_mode);
    // The signed weight goes out as its 16-bit pattern, e.g. -5 as 65531.
    put_u16(b, static_cast<std::uint16_t>(r.weight));
    put_u16(b, r.tare);
    put_u32(b, r.cost);
    put_u32(b, r.price);
    put_u16(b, r.cur_plu);
    put_u8(b, r.goods_type);
    put_u8(b, r.curr_equiv_on);
    put_u32(b, r.currency_course);
    put_u32(b, r.curr_equiv);
    put_raw(b, r.s_sum);
    put_u16(b, r.ethernet_status);
    put_u8(b, r.display_type);
    return b;
}

}  // namespace emu
