#pragma once
// Record layouts written out by hand for the tests, and a fixture with a valid set of PLU and
// message parameters. The layouts are deliberately independent of the library's builders.

#include <cstdint>
#include <string>
#include <vector>

#include "support/driver_fixture.h"

namespace products_test {

using emu::bytes;

// "Молоко" in Windows-1251.
inline const bytes moloko = {0xCC, 0xEE, 0xEB, 0xEE, 0xEA, 0xEE};
inline const std::string moloko_utf8 = "Молоко";

using fixture::ascii;
using fixture::cat;
using fixture::counted;
using fixture::le;
using fixture::padded;
using fixture::to_buffer;

class products_fixture : public fixture::driver_test {
protected:
    // Valid parameters of a basic record; each test changes what it is about.
    void set_basic_plu(int plu = 7) {
        set_int(param::PLUNumber, plu);
        set_int(param::ItemCode, 1234567);
        set_str(param::NameFirst, moloko_utf8);
        set_int(param::Price, 12345);
        set_int(param::ShelfLife, 30);
        set_int(param::Tare, 250);
        set_int(param::GroupCode, 12);
        set_int(param::MessageNumber, 3);
        set_str(param::ROSTEST, "AB12");
    }
    void set_basic_plu_utf8(int plu = 7) {
        set_basic_plu(plu);
        set_bytes(param::NameFirst, fixture::bytes_of(moloko_utf8));
        set_bytes(param::ROSTEST, fixture::bytes_of("AB12"));
    }
    // Valid parameters of an extended record (group-code mode 0).
    void set_extended_plu(int plu = 7) {
        set_basic_plu(plu);
        set_int(param::LabelFormat, 3);
        set_int(param::BCFormat, 9);
        set_int(param::GoodsType, 0);
    }
    void set_extended_plu_utf8(int plu = 7) {
        set_extended_plu(plu);
        set_bytes(param::NameFirst, fixture::bytes_of(moloko_utf8));
        set_bytes(param::ROSTEST, fixture::bytes_of("AB12"));
    }
    void set_message_line(int number = 5, int line = 2) {
        set_int(param::MessageNumber, number);
        set_int(param::StringNumber, line);
        set_str(param::MessageString, "Hi");
    }

    // The expected Windows-1251 extended record of set_extended_plu for a PLU number, as a scale stores
    // it (without the number).
    bytes extended_record_1251(std::uint32_t group_field = 12) const {
        return cat({le(1234567, 4), padded(moloko, 28), bytes(28, 0), le(12345, 3), {0x93}, le(30, 2), le(250, 2),
                    le(group_field, 2), le(3, 2), {0x00}, ascii("AB12"), {0, 0, 0}});
    }

    emu::scale& scale(std::size_t i = 0) { return emulator->at(i); }

    // The data parts of the frames a scale received with the given opcode, in arrival order.
    std::vector<bytes> data_of(const bytes& opcode, std::size_t i = 0) {
        std::vector<bytes> out;
        for (const auto& f : scale(i).frames())
            if (f.opcode == opcode) out.push_back(f.data);
        return out;
    }
    std::size_t count_of(const bytes& opcode, std::size_t i = 0) { return data_of(opcode, i).size(); }

    void set_mode(std::uint8_t mode, std::size_t i = 0) {
        scale(i).with_state([mode](emu::scale_state& s) { s.group_code_mode = mode; });
    }
    void store_plu(std::uint16_t number, bool utf8, bool extended, const bytes& record, std::size_t i = 0) {
        scale(i).with_state([&](emu::scale_state& s) { s.plus[{number, utf8, extended}] = emu::plu_record{record, utf8, extended}; });
    }
    std::size_t outputs() const { return dev_access::outputs(*dev).size(); }
};

}  // namespace products_test
