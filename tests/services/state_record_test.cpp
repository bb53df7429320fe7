// The state record (command 43): every field and flag, signedness, the Cost/Price order, short
// and failed replies, and the record seen after the scale was tared or zeroed.

#include <functional>
#include <variant>

#include "services/services_fixture.h"

using fixture::bytes_of;
using services_fixture::contains;
using fixture::transport;

namespace {

// The number of bytes in the state record. The wire table below must add up to it, and the longest
// truncation test keeps 72 of them.
constexpr std::size_t record_size = 73;

// A record whose multi-byte fields have a different value in every byte, so that a wrong offset,
// width or byte order shows as a wrong number.
void distinctive(emu::state_record& r) {
    // Three different bytes, so a wrong order would show in the dotted text "1.12.3".
    r.version = {1, 12, 3};
    // Multi-byte fields use ascending bytes so that a swapped or shifted read shows: 0x0102 must
    // come back as 258, not 513.
    r.embodiment = 0x0102;
    r.date_lp = {0x15, 0x16, 0x17};
    r.plu_count = 0x0304;
    r.messages_count = 0x0506;
    r.strings_count_in_message = 9;
    r.weight_limit = 31;
    // 0xA5 is 1010 0101. Bits 0 and 2 set the 1 g and 5 g flags, while the clear bits 1 and 3
    // leave 2 g and 10 g at 0.
    r.discreteness = 0xA5;  // bits 5 and 7 belong to no flag
    r.scales_number = 42;
    r.label_number = 0x0708;
    r.mode = 0x090A;
    r.advanced_mode = 11;
    r.keyboard_mode = 12;
    r.date = {24, 12, 25};
    r.time = {23, 58, 59};
    r.date_format = 2;
    r.time_format = 1;
    r.reserved = 0x5A;
    r.point_position = 2;
    r.packaging_on = 13;
    r.sound_on = 14;
    r.print_mode = 15;
    r.auto_print_weight = 0x0B0C;
    // 0x35 is 0011 0101. Bits 0, 2 and 4 give PaperPresence, LabelPositioning and PrintCopyAbility
    // 1, and the clear bits 1 and 3 leave PrintedLabelPresence and PrintHead at 0.
    r.printer_mode = 0x35;        // bit 5 belongs to no flag
    // Bits 2, 3, 5 and 6 are set, so AutoZeroInitialInstallationSign, TareSign, AutoZeroError and
    // OverloadByWeight read 1 and the other four flags read 0.
    r.weight_device_mode = 0x6C;  // 0110 1100
    // A negative weight checks the signed read; on the wire it is 0x2E, 0xFB.
    r.weight = -1234;
    // Tare has its high bit set yet must come back unsigned, as 65336.
    r.tare = 0xFF38;
    r.cost = 0x11223344;
    r.price = 0x55667788;
    r.cur_plu = 0x0D0E;
    r.goods_type = 16;
    r.curr_equiv_on = 17;
    r.currency_course = 0x89ABCDEF;  // above the int range: read back as its bit pattern
    r.curr_equiv = 0x01020304;
    r.s_sum = {0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77};
    r.ethernet_status = 0x0F10;
    r.display_type = 18;
}

using value = std::variant<int, std::string, byte_buffer>;
// Pairs an output parameter with the value it must hold, in the kind that output is written with.
struct expected_output {
    ParamType param;
    value v;
};

// What the distinctive record must give: all 54 outputs.
const std::vector<expected_output>& distinctive_outputs() {
    using namespace param;
    // Besides each raw field, the flag outputs decode single bits. Their expected values follow
    // from the bit patterns set in distinctive.
    static const std::vector<expected_output> rows = {
        {VersionLP, std::string("1.12.3")},
        {Embodiment, 258},
        {DateLP, bytes_of({0x15, 0x16, 0x17})},
        {PLUCount, 772},
        {MessagesCount, 1286},
        {StringsCountInMessage, 9},
        {WeightLimit, 31},
        {Discreteness, bytes_of({0xA5})},
        {Discreteness1g, 1},
        {Discreteness2g, 0},
        {Discreteness5g, 1},
        {Discreteness10g, 0},
        {ScalesNumber, 42},
        {LabelNumber, 1800},
        {Mode, 2314},
        {AdvancedMode, 11},
        {KeyboardMode, 12},
        {Date, bytes_of({24, 12, 25})},
        {Time, bytes_of({23, 58, 59})},
        {DateFormat, 2},
        {TimeFormat, 1},
        {ReservedSlot, bytes_of({0x5A})},
        {PointPosition, 2},
        {PackagingON, 13},
        {SoundON, 14},
        {PrintMode, 15},
        {AutoPrintWeight, 2828},
        {PrinterMode, bytes_of({0x35})},
        {PaperPresence, 1},
        {PrintedLabelPresence, 0},
        {LabelPositioning, 1},
        {PrintHead, 0},
        {PrintCopyAbility, 1},
        {WeightDeviceMode, bytes_of({0x6C})},
        {WeightFixationSign, 0},
        {AutoZeroingSign, 0},
        {AutoZeroInitialInstallationSign, 1},
        {TareSign, 1},
        {CalmingWeightSign, 0},
        {AutoZeroError, 1},
        {OverloadByWeight, 1},
        {ReceivingMeasurementError, 0},
        {Weight, -1234},
        {Tare, 65336},
        {Cost, 0x11223344},
        {Price, 0x55667788},
        {CurPLU, 3342},
        {GoodsType, 16},
        {CurrEquivOn, 17},
        {CurrencyCourse, -1985229329},  // 0x89ABCDEF
        {CurrEquiv, 0x01020304},
        {sSum, bytes_of({0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77})},
        {EthernetStatus, 3856},
        {DisplayType, 18},
    };
    return rows;
}

}  // namespace

class StateRecordTest : public services_fixture::test {
protected:
    // Edits the state record of the chosen scale inside with_state, so the next query sends the
    // change.
    void set_record(const std::function<void(emu::state_record&)>& change, std::size_t scale = 0) {
        emulator->at(scale).with_state([&](emu::scale_state& s) { change(s.record); });
    }
    // Chooses the reader by the variant's kind: int, text or bytes.
    void expect_output(const expected_output& e) {
        SCOPED_TRACE("param " + std::to_string(e.param));
        if (auto i = std::get_if<int>(&e.v)) {
            EXPECT_EQ(out_int(e.param), *i);
        } else if (auto s = std::get_if<std::string>(&e.v)) {
            EXPECT_EQ(out_str(e.param), *s);
        } else {
            EXPECT_EQ(out_bytes(e.param), std::get<byte_buffer>(e.v));
        }
    }
};

class StateRecordOverTransport : public StateRecordTest, public ::testing::WithParamInterface<transport> {};

TEST_P(StateRecordOverTransport, EveryFieldAndFlagIsStoredWithItsKind) {
    open_scales(1, GetParam());
    set_record(distinctive);

    ASSERT_EQ(run(cmd::query_state_scale), 0);
    for (const auto& e : distinctive_outputs()) expect_output(e);
    // Nothing beyond the 54 outputs.
    EXPECT_EQ(dev_access::outputs(*dev).size(), distinctive_outputs().size());

    // Sent without password and without data.
    const auto frames = emulator->at(0).frames();
    ASSERT_EQ(frames.size(), 1u);
    // The request is the two leading bytes and opcode 0x11 alone.
    EXPECT_EQ(frames[0].frame, (emu::bytes{0x02, 0x01, 0x11}));
}

INSTANTIATE_TEST_SUITE_P(Transports, StateRecordOverTransport,
                         ::testing::Values(transport::udp, transport::tcp, transport::kept_open),
                         services_fixture::transport_name);

// The layout anchor for the table above: the distinctive record as the scale sends it, byte by byte
// at the offsets of the record, so that the emulator and the driver cannot agree on a wrong layout.
TEST_F(StateRecordTest, DistinctiveRecordOnTheWire) {
    emu::scale_state s;
    distinctive(s.record);
    // state_record_bytes serializes the emulator's record as the scale sends it.
    const emu::bytes wire = emu::state_record_bytes(s);
    ASSERT_EQ(wire.size(), record_size);
    // Multi-byte fields are sent low byte first. Embodiment 0x0102 is 0x02, 0x01 at offset 3, and
    // cost 0x11223344 is 0x44, 0x33, 0x22, 0x11 at offset 43.
    const emu::bytes expected = {
        1, 12, 3,                                      // 0 version
        0x02, 0x01,                                    // 3 embodiment
        0x15, 0x16, 0x17,                              // 5 date of the scale's software
        0x04, 0x03, 0x06, 0x05,                        // 8 PLU and message counts
        9, 31, 0xA5, 42,                               // 12
        0x08, 0x07, 0x0A, 0x09,                        // 16 label number, mode
        11, 12,                                        // 20
        24, 12, 25, 23, 58, 59,                        // 22 date, time
        2, 1, 0x5A, 2, 13, 14, 15,                     // 28
        0x0C, 0x0B,                                    // 35 auto-print weight
        0x35, 0x6C,                                    // 37 printer, weighing unit
        0x2E, 0xFB,                                    // 39 weight -1234
        0x38, 0xFF,                                    // 41 tare
        0x44, 0x33, 0x22, 0x11,                        // 43 cost
        0x88, 0x77, 0x66, 0x55,                        // 47 price
        0x0E, 0x0D, 16, 17,                            // 51
        0xEF, 0xCD, 0xAB, 0x89,                        // 55 currency course
        0x04, 0x03, 0x02, 0x01,                        // 59 equivalent
        0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77,      // 63 sum
        0x10, 0x0F, 18,                                // 70
    };
    EXPECT_EQ(wire, expected);
}

TEST_F(StateRecordTest, EdgeValues) {
    struct row {
        const char* name;
        std::function<void(emu::state_record&)> change;
        std::vector<expected_output> outputs;
    };
    using namespace param;
    // Each row starts from a default record and changes a single field. The row's outputs list
    // only the outputs it checks.
    const row rows[] = {
        {"version 1.12.3", [](auto& r) { r.version = {1, 12, 3}; }, {{VersionLP, std::string("1.12.3")}}},
        {"version 0.0.0", [](auto& r) { r.version = {0, 0, 0}; }, {{VersionLP, std::string("0.0.0")}}},
        {"version 255.100.9", [](auto& r) { r.version = {255, 100, 9}; }, {{VersionLP, std::string("255.100.9")}}},
        {"weight 38 FF is signed", [](auto& r) { r.weight = static_cast<std::int16_t>(0xFF38); }, {{Weight, -200}}},
        {"weight 7FFF", [](auto& r) { r.weight = 0x7FFF; }, {{Weight, 32767}}},
        {"weight 8000", [](auto& r) { r.weight = static_cast<std::int16_t>(0x8000); }, {{Weight, -32768}}},
        {"tare 38 FF is unsigned", [](auto& r) { r.tare = 0xFF38; }, {{Tare, 65336}}},
        {"price FF FF FF FF", [](auto& r) { r.price = 0xFFFFFFFF; }, {{Price, -1}, {Cost, 0}}},
        {"cost before price", [](auto& r) { r.cost = 7; r.price = 9; }, {{Cost, 7}, {Price, 9}}},
        {"weighing unit 0x81",
         [](auto& r) { r.weight_device_mode = 0x81; },
         {{WeightDeviceMode, bytes_of({0x81})},
          {WeightFixationSign, 1},
          {AutoZeroingSign, 0},
          {AutoZeroInitialInstallationSign, 0},
          {TareSign, 0},
          {CalmingWeightSign, 0},
          {AutoZeroError, 0},
          {OverloadByWeight, 0},
          {ReceivingMeasurementError, 1}}},
        {"discreteness high nibble only",
         [](auto& r) { r.discreteness = 0xF0; },
         {{Discreteness, bytes_of({0xF0})},
          {Discreteness1g, 0},
          {Discreteness2g, 0},
          {Discreteness5g, 0},
          {Discreteness10g, 0}}},
        {"printer bits 0-4 all set",
         [](auto& r) { r.printer_mode = 0x1F; },
         {{PrinterMode, bytes_of({0x1F})},
          {PaperPresence, 1},
          {PrintedLabelPresence, 1},
          {LabelPositioning, 1},
          {PrintHead, 1},
          {PrintCopyAbility, 1}}},
    };
    start_scales(1);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Resetting to a default record keeps the previous row's change out of this row.
        set_record([](emu::state_record& rec) { rec = emu::state_record{}; });
        set_record(r.change);
        ASSERT_EQ(run(cmd::query_state_scale), 0);
        for (const auto& e : r.outputs) expect_output(e);
    }
}

// A record that stops short is refused whole: -101, none of the outputs, the failure line.
TEST_F(StateRecordTest, ShortRecordWritesNothing) {
    start_scales(1);
    set_record(distinctive);
    // Truncations range from an empty payload to one byte short of 73; 39 stops right at the
    // weight's offset.
    for (int keep : {0, 1, 39, 72}) {
        SCOPED_TRACE(keep);
        emulator->at(0).set_fault({0x11}, {emu::fault_kind::truncate_payload, keep, 1});
        mark_log();
        EXPECT_EQ(run(cmd::query_state_scale), -101);
        // No output at all is written, not even for fields that fit in the bytes that did arrive.
        EXPECT_TRUE(dev_access::outputs(*dev).empty());
        EXPECT_TRUE(contains(log_since_mark(), "query_state_scale -101"));
    }
    // The full record right after still reads.
    ASSERT_EQ(run(cmd::query_state_scale), 0);
    // DisplayType is the last byte, at offset 72, so reading 18 shows that the whole record was
    // read.
    EXPECT_EQ(out_int(param::DisplayType), 18);
}

TEST_F(StateRecordTest, FailedExchangeWritesNothing) {
    struct row {
        emu::fault f;
        int code;
    };
    // The expected codes are the scale's own status passed through, -101 for a short reply, -102
    // for the no_stx fault, -103 for a wrong length and -1 when no answer comes.
    const row rows[] = {
        {{emu::fault_kind::status, 120, 1}, 120},
        {{emu::fault_kind::short_reply, 3, 1}, -101},
        {{emu::fault_kind::no_stx, 0, 1}, -102},
        {{emu::fault_kind::wrong_len, 0, 1}, -103},
        {{emu::fault_kind::silence, 0, 1}, -1},
    };
    start_scales(1, transport::udp);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.code);
        emulator->at(0).set_fault({0x11}, r.f);
        mark_log();
        EXPECT_EQ(run(cmd::query_state_scale), r.code);
        EXPECT_TRUE(dev_access::outputs(*dev).empty());
        // Each failure line holds the command's name followed by the code it returned.
        EXPECT_TRUE(contains(log_since_mark(), "query_state_scale " + std::to_string(r.code)));
    }
}

TEST_F(StateRecordTest, RefusedWithTwoScalesAndNothingSent) {
    start_scales(2);
    // With two scales the query returns -110 before anything is sent, and no outputs are written.
    EXPECT_EQ(run(cmd::query_state_scale), -110);
    EXPECT_TRUE(emulator->at(0).frames().empty());
    EXPECT_TRUE(emulator->at(1).frames().empty());
    EXPECT_TRUE(dev_access::outputs(*dev).empty());
}

// The actions show in the record the scale sends next.
TEST_F(StateRecordTest, RecordAfterTareAndZero) {
    start_scales(1);
    set_record([](emu::state_record& r) {
        r.weight = 480;
        r.weight_device_mode = 0x01;
    });

    // set_tare with 1500 sets the record's tare and bit 3 of the weighing-unit byte, so 0x01
    // becomes 0x09.
    set_int(param::Tare, 1500);
    ASSERT_EQ(run(cmd::set_tare), 0);
    ASSERT_EQ(run(cmd::query_state_scale), 0);
    EXPECT_EQ(out_int(param::Tare), 1500);
    EXPECT_EQ(out_int(param::TareSign), 1);
    EXPECT_EQ(out_bytes(param::WeightDeviceMode), bytes_of({0x09}));
    // Taring leaves the reported weight at 480 in this record.
    EXPECT_EQ(out_int(param::Weight), 480);

    // set_zero brings the weight in the next record to 0.
    ASSERT_EQ(run(cmd::set_zero), 0);
    ASSERT_EQ(run(cmd::query_state_scale), 0);
    EXPECT_EQ(out_int(param::Weight), 0);
}
