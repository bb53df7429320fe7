// Extended PLU records: the group-code mode decides the two bytes at offset 70, on write and on read.

#include "products/products_support.h"

using namespace products_test;
using fixture::transport;

namespace {
// Each UTF-8 opcode is the Windows-1251 one behind a 0xFF prefix.
const bytes op_set = {0x57}, op_get = {0x58}, op_set_utf8 = {0xFF, 0x57}, op_get_utf8 = {0xFF, 0x58};
// The group-code mode query, sent by every extended writer here before its record.
const bytes op_mode = {0x8C};
}  // namespace

class PluExtendedTest : public products_fixture {
protected:
    // Lists the opcodes of the frames one scale received, in the order received, so a test can
    // check the query comes before the record.
    std::vector<bytes> opcodes(std::size_t i = 0) {
        std::vector<bytes> out;
        for (const auto& f : scale(i).frames()) out.push_back(f.opcode);
        return out;
    }
};

TEST_F(PluExtendedTest, Win1251RecordInGroupCodeMode) {
    start_scales(1);
    set_extended_plu();
    set_int(param::Price, 9999999);
    set_int(param::GoodsType, 2);
    set_bytes(param::ShelfLifeDate, fixture::bytes_of({0x1F, 0x0C, 0x18}));
    ASSERT_EQ(run(cmd::set_plu_data_extended), 0);
    // The mode is asked first, then the record goes out without a count byte.
    EXPECT_EQ(opcodes(), (std::vector<bytes>{op_mode, op_set}));
    // The price 9999999 is 0x98967F in three little-endian bytes; 0x93 packs barcode format in the
    // high nibble and label format in the low; group code 12 goes out because the mode is 0; 0x80
    // is the goods-type flag for type 2; the shelf-life date ends the record.
    const bytes expected = cat({le(7, 2), le(1234567, 4), padded(moloko, 28), bytes(28, 0), {0x7F, 0x96, 0x98}, {0x93},
                                le(30, 2), le(250, 2), le(12, 2), le(3, 2), {0x80}, ascii("AB12"), {0x1F, 0x0C, 0x18}});
    // 2 bytes of PLU number plus the 80 stored bytes.
    ASSERT_EQ(expected.size(), 82u);
    EXPECT_EQ(data_of(op_set).at(0), expected);
    // The writer also outputs the mode it read from the scale.
    EXPECT_EQ(out_int(param::UseGroupCodeAsProp), 0);
}

TEST_F(PluExtendedTest, Utf8RecordInGroupCodeMode) {
    start_scales(1, transport::udp);
    set_extended_plu_utf8();
    set_bytes(param::NameSecond, fixture::bytes_of("2%"));
    ASSERT_EQ(run(cmd::set_plu_data_extended_utf8), 0);
    // The UTF-8 price also takes three bytes, followed by the same packed format byte; the record
    // ends with three shelf-life-date bytes, zero here.
    const bytes expected = cat({le(7, 2), le(1234567, 4), counted(ascii(moloko_utf8)), counted(ascii("2%")), le(12345, 3),
                                {0x93}, le(30, 2), le(250, 2), le(12, 2), le(3, 2), {0x00}, counted(ascii("AB12")), {0, 0, 0}});
    EXPECT_EQ(data_of(op_set_utf8).at(0), expected);
    // The scale keeps everything after the two-byte PLU number.
    EXPECT_EQ(scale(0).with_state([](emu::scale_state& s) { return s.plus.at({7, true, true}).bytes; }),
              bytes(expected.begin() + 2, expected.end()));
}

TEST_F(PluExtendedTest, ManufacturedDateInDateMode) {
    struct date_case {
        const char* what;
        bool present;
        bytes date;
        int result;
        std::uint32_t packed;
    };
    // The packed values fit day << 11 | month << 7 | year: 31 << 11 | 12 << 7 | 99 = 0xFE63 and 1
    // << 11 | 1 << 7 = 0x0880; the date must be three bytes with day 1 to 31, month 1 to 12 and
    // year 0 to 99, and an absent date gives -104.
    const date_case cases[] = {
        {"31.12.99", true, {31, 12, 99}, 0, 0xFE63},
        {"1.1.00", true, {1, 1, 0}, 0, 0x0880},
        {"absent", false, {}, -104, 0},
        {"two bytes", true, {1, 2}, -104, 0},
        {"four bytes", true, {1, 2, 3, 4}, -104, 0},
        {"day 0", true, {0, 1, 1}, -104, 0},
        {"day 32", true, {32, 1, 1}, -104, 0},
        {"month 0", true, {1, 0, 1}, -104, 0},
        {"month 13", true, {1, 13, 1}, -104, 0},
        {"year 100", true, {1, 1, 100}, -104, 0},
    };
    start_scales(1);
    // In mode 1 the two bytes at offset 70 of the sent record carry the manufactured date instead
    // of the group code.
    set_mode(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scale(0).clear_frames();
        set_extended_plu();
        set_int(param::GroupCode, 10000);  // not read in this mode
        if (c.present) set_bytes(param::ManufacturedDate, to_buffer(c.date));
        EXPECT_EQ(run(cmd::set_plu_data_extended), c.result);
        const auto sent = data_of(op_set);
        ASSERT_EQ(sent.size(), c.result == 0 ? 1u : 0u);
        if (c.result == 0) {
            // extended_record_1251 gives the stored record with the packed date in the group-code
            // slot.
            EXPECT_EQ(sent[0], cat({le(7, 2), extended_record_1251(c.packed)}));
        }
    }
    // Nor need it be there at all.
    scale(0).clear_frames();
    set_extended_plu();
    dev_access::inputs(*dev).erase(param::GroupCode);
    set_bytes(param::ManufacturedDate, fixture::bytes_of({31, 12, 99}));
    ASSERT_EQ(run(cmd::set_plu_data_extended), 0);
    EXPECT_EQ(data_of(op_set).at(0), cat({le(7, 2), extended_record_1251(0xFE63)}));
}

// An impossible date is reported only after the fields behind it were checked; a date of the wrong
// size or kind is reported at once.
TEST_F(PluExtendedTest, DateRefusalComesAfterLaterFields) {
    struct order_case {
        const char* what;
        bool date_present;
        bytes date;
        ParamType missing;
        int result;
    };
    // An absent or impossible date leaves the later fields checked first, so their -7 wins; a date
    // of the wrong size gives -104 at once, before the missing message number is noticed.
    const order_case cases[] = {
        {"absent date, no message number", false, {}, param::MessageNumber, -7},
        {"absent date, no goods type", false, {}, param::GoodsType, -7},
        {"absent date, no ROSTEST", false, {}, param::ROSTEST, -7},
        {"bad day, no ROSTEST", true, {0, 1, 1}, param::ROSTEST, -7},
        {"two-byte date, no message number", true, {1, 2}, param::MessageNumber, -104},
    };
    start_scales(1);
    set_mode(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dev_access::inputs(*dev).clear();  // 25 keeps the input map between calls
        set_extended_plu();
        if (c.date_present) set_bytes(param::ManufacturedDate, to_buffer(c.date));
        dev_access::inputs(*dev).erase(c.missing);
        EXPECT_EQ(run(cmd::add_plu_to_block), c.result);
    }
    set_extended_plu();
    set_int(param::ManufacturedDate, 311299);
    // A date given as an integer is of the wrong kind: -8.
    EXPECT_EQ(run(cmd::add_plu_to_block), -8);

    // An absent date with a character outside the code page in ROSTEST: the character wins.
    dev_access::inputs(*dev).clear();
    set_extended_plu();
    set_str(param::ROSTEST, "A\tB");
    // The -1000 for the tab wins over the absent date, and no PLU block is produced.
    EXPECT_EQ(run(cmd::add_plu_to_block), -1000);
    EXPECT_FALSE(dev_access::inputs(*dev).count(param::PluBlock));
}

TEST_F(PluExtendedTest, FieldChecksOfTheExtendedRecord) {
    struct field_case {
        const char* what;
        ParamType p;
        int value;
        bool erase;
        int result;
        bool asks_mode;  // the field comes after the group-code query
    };
    // Label format, barcode format, price, PLU number and tare are checked before the mode query;
    // group code, goods type and message number after it.
    const field_case cases[] = {
        {"label format 15", param::LabelFormat, 15, false, 0, true},
        {"label format 16", param::LabelFormat, 16, false, -104, false},
        {"barcode format 16", param::BCFormat, 16, false, -104, false},
        {"no barcode format", param::BCFormat, 0, true, -7, false},
        {"price 9999999", param::Price, 9999999, false, 0, true},
        {"price 10000000", param::Price, 10000000, false, -104, false},
        {"PLU 0", param::PLUNumber, 0, false, -104, false},
        {"tare 15001", param::Tare, 15001, false, -104, false},
        {"no group code", param::GroupCode, 0, true, -7, true},
        {"group code 10000", param::GroupCode, 10000, false, -104, true},
        {"group code 65535", param::GroupCode, 65535, false, 0, true},
        {"no goods type", param::GoodsType, 0, true, -7, true},
        {"negative goods type", param::GoodsType, -1, false, 0, true},
        {"message 65536", param::MessageNumber, 65536, false, -104, true},
    };
    start_scales(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scale(0).clear_frames();
        set_extended_plu();
        if (c.erase)
            dev_access::inputs(*dev).erase(c.p);
        else
            set_int(c.p, c.value);
        EXPECT_EQ(run(cmd::set_plu_data_extended), c.result);
        EXPECT_EQ(count_of(op_mode), c.asks_mode ? 1u : 0u);
        EXPECT_EQ(count_of(op_set), c.result == 0 ? 1u : 0u);
    }
    // A negative goods type is non-zero: the flag is set.
    scale(0).clear_frames();
    set_extended_plu();
    set_int(param::GoodsType, -1);
    ASSERT_EQ(run(cmd::set_plu_data_extended), 0);
    // Offset 74 of the sent frame is the goods-type byte: 2 + 4 + 28 + 28 + 3 + 1 + 2 + 2 + 2 + 2
    // = 74.
    EXPECT_EQ(data_of(op_set).at(0).at(74), 0x80);

    // The shelf-life date must be exactly three bytes.
    for (const bytes& date : {bytes{1, 2}, bytes{1, 2, 3, 4}}) {
        set_extended_plu();
        set_bytes(param::ShelfLifeDate, to_buffer(date));
        EXPECT_EQ(run(cmd::set_plu_data_extended), -104);
    }
}

TEST_F(PluExtendedTest, FailedModeQueryStopsTheRecord) {
    start_scales(1);
    scale(0).set_fault(op_mode, {emu::fault_kind::status, 150, 1});
    set_extended_plu();
    mark_log();
    // A refusal of the query is returned as is and logged under the query's own name, and no
    // record follows.
    EXPECT_EQ(run(cmd::set_plu_data_extended), 150);
    EXPECT_NE(log_since_mark().find("get_using_group_code 150"), std::string::npos);
    scale(0).set_fault(op_mode, {emu::fault_kind::truncate_payload, 0, 1});
    set_extended_plu();
    // A mode reply with no payload stops the write with -101.
    EXPECT_EQ(run(cmd::set_plu_data_extended), -101);
    set_int(param::PLUNumber, 7);
    scale(0).set_fault(op_mode, {emu::fault_kind::silence, 0, 1});
    // The extended read asks the mode first too; a silent scale gives -1 and no read request is
    // sent.
    EXPECT_EQ(run(cmd::get_plu_data_extended), -1);
    EXPECT_EQ(count_of(op_set) + count_of(op_get), 0u);
}

TEST_F(PluExtendedTest, UnknownModeIsRefusedByWritersAndReaders) {
    start_scales(1);
    // Mode 2 is neither known value: both writers refuse with -104, the reader with -106, and no
    // record or read request goes out.
    set_mode(2);
    store_plu(7, false, true, extended_record_1251());
    set_extended_plu();
    EXPECT_EQ(run(cmd::set_plu_data_extended), -104);
    set_extended_plu_utf8();
    EXPECT_EQ(run(cmd::set_plu_data_extended_utf8), -104);
    set_int(param::PLUNumber, 7);
    EXPECT_EQ(run(cmd::get_plu_data_extended), -106);
    EXPECT_EQ(count_of(op_set) + count_of(op_set_utf8) + count_of(op_get), 0u);
    EXPECT_FALSE(has_output(param::ItemCode));
}

TEST_F(PluExtendedTest, Win1251RecordIsReadInEitherMode) {
    start_scales(1);
    // Price 0xFFFFFF is read as an unsigned three-byte number; 0x5A splits into label format 0x0A
    // and barcode format 0x05; the slot holds 0xFE63; the goods byte 0x80 reads as type 1.
    const bytes record = cat({le(7654321, 4), padded({'A', 'B', 0, 'C'}, 28), padded(moloko, 28), {0xFF, 0xFF, 0xFF},
                              {0x5A}, le(45, 2), le(15000, 2), le(0xFE63, 2), le(777, 2), {0x80}, {'X', 0, 'Y', 0},
                              {0x1F, 0x0C, 0x18}});
    // The stored extended Windows-1251 record is 80 bytes.
    ASSERT_EQ(record.size(), 80u);
    store_plu(7, false, true, record);

    set_int(param::PLUNumber, 7);
    ASSERT_EQ(run(cmd::get_plu_data_extended), 0);
    EXPECT_EQ(data_of(op_get).at(0), le(7, 2));
    // In mode 0 the slot is given out as the group code and no manufactured date is produced.
    EXPECT_EQ(out_int(param::UseGroupCodeAsProp), 0);
    EXPECT_EQ(out_int(param::ItemCode), 7654321);
    EXPECT_EQ(out_str(param::NameFirst), "ABC");
    EXPECT_EQ(out_str(param::NameSecond), moloko_utf8);
    EXPECT_EQ(out_int(param::Price), 0xFFFFFF);
    EXPECT_EQ(out_int(param::LabelFormat), 0x0A);
    EXPECT_EQ(out_int(param::BCFormat), 0x05);
    EXPECT_EQ(out_int(param::ShelfLife), 45);
    EXPECT_EQ(out_int(param::Tare), 15000);
    EXPECT_EQ(out_int(param::GroupCode), 0xFE63);
    EXPECT_FALSE(has_output(param::ManufacturedDate));
    EXPECT_EQ(out_int(param::MessageNumber), 777);
    EXPECT_EQ(out_int(param::GoodsType), 1);
    EXPECT_EQ(out_str(param::ROSTEST), "XY");
    EXPECT_EQ(out_bytes(param::ShelfLifeDate), fixture::bytes_of({0x1F, 0x0C, 0x18}));

    // The same stored bytes read in mode 1 give the slot as the date 31.12.99 and no group code.
    set_mode(1);
    set_int(param::PLUNumber, 7);
    ASSERT_EQ(run(cmd::get_plu_data_extended), 0);
    EXPECT_EQ(out_int(param::UseGroupCodeAsProp), 1);
    EXPECT_EQ(out_bytes(param::ManufacturedDate), fixture::bytes_of({31, 12, 99}));
    EXPECT_FALSE(has_output(param::GroupCode));
}

TEST_F(PluExtendedTest, Utf8RecordIsRead) {
    open_scales(1, transport::kept_open);
    set_mode(1);
    store_plu(7, true, true,
              cat({le(5, 4), counted(ascii(moloko_utf8)), counted({}), le(9999999, 3), {0x93}, le(1, 2), le(2, 2),
                   le(0x0880, 2), le(4, 2), {0x00}, counted(ascii("R")), {0, 0, 0}}));
    set_int(param::PLUNumber, 7);
    ASSERT_EQ(run(cmd::get_plu_data_extended_utf8), 0);
    EXPECT_EQ(out_bytes(param::NameFirst), fixture::bytes_of(moloko_utf8));
    EXPECT_TRUE(out_bytes(param::NameSecond).empty());
    EXPECT_EQ(out_int(param::Price), 9999999);
    EXPECT_EQ(out_int(param::LabelFormat), 3);
    EXPECT_EQ(out_int(param::BCFormat), 9);
    EXPECT_EQ(out_bytes(param::ManufacturedDate), fixture::bytes_of({1, 1, 0}));
    EXPECT_EQ(out_int(param::GoodsType), 0);
    EXPECT_EQ(out_bytes(param::ROSTEST), fixture::bytes_of("R"));
    EXPECT_EQ(out_bytes(param::ShelfLifeDate), fixture::bytes_of({0, 0, 0}));
}

TEST_F(PluExtendedTest, ShortRecordReplyGivesNoRecordOutputs) {
    start_scales(1);
    store_plu(7, false, true, extended_record_1251());
    store_plu(7, true, true,
              cat({le(5, 4), counted(ascii("abc")), counted({}), le(1, 3), {0}, le(1, 2), le(2, 2), le(3, 2), le(4, 2),
                   {0}, counted(ascii("R")), {0, 0, 0}}));
    struct read_case {
        int command;
        bytes opcode;
        std::vector<int> kept;
    };
    // The Windows-1251 record is 80 bytes, so 79 is one short; the UTF-8 one is 4 + 5 + 2 + 3 + 1
    // + 8 + 1 + 3 + 3 = 30, so 29 is.
    const read_case reads[] = {{cmd::get_plu_data_extended, op_get, {0, 10, 79}}, {cmd::get_plu_data_extended_utf8, op_get_utf8, {0, 5, 29}}};
    for (const auto& [command, opcode, cuts] : reads) {
        for (int kept : cuts) {
            SCOPED_TRACE(std::to_string(command) + " kept " + std::to_string(kept));
            scale(0).set_fault(opcode, {emu::fault_kind::truncate_payload, kept, 1});
            set_int(param::PLUNumber, 7);
            EXPECT_EQ(run(command), -101);
            // No record field appears, from the front of the record or from its end.
            for (ParamType p : {param::ItemCode, param::NameFirst, param::Price, param::GroupCode, param::ShelfLifeDate})
                EXPECT_FALSE(has_output(p)) << p;
        }
    }
}

TEST_F(PluExtendedTest, GroupModeWritesWhenScalesAgree) {
    start_scales(2);
    // Both scales are put in date mode, so the writes agree on the slot's meaning.
    set_mode(1, 0);
    set_mode(1, 1);
    set_extended_plu();
    set_bytes(param::ManufacturedDate, fixture::bytes_of({31, 12, 99}));
    ASSERT_EQ(run(cmd::set_plu_data_extended), 0);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(data_of(op_set, i).at(0), cat({le(7, 2), extended_record_1251(0xFE63)})) << i;
    set_int(param::PLUNumber, 7);
    // A read is still refused with -110 in group mode, agreeing modes or not.
    EXPECT_EQ(run(cmd::get_plu_data_extended), -110);
}

TEST_F(PluExtendedTest, GroupModeRefusesScalesInDifferentModes) {
    start_scales(2, transport::udp);
    set_mode(0, 0);
    set_mode(1, 1);
    set_extended_plu();
    set_bytes(param::ManufacturedDate, fixture::bytes_of({31, 12, 99}));
    mark_log();
    // Scales in different modes would need different records, so the write is refused with -106
    // and logged.
    EXPECT_EQ(run(cmd::set_plu_data_extended), -106);
    EXPECT_NE(log_since_mark().find("differs"), std::string::npos);
    set_extended_plu();
    EXPECT_EQ(run(cmd::add_plu_to_block), -106);
    EXPECT_FALSE(dev_access::inputs(*dev).count(param::PluBlock));
    for (std::size_t i = 0; i < 2; ++i) {
        // Each scale is asked once per command, twice in all, and gets no record.
        EXPECT_EQ(count_of(op_mode, i), 2u) << i;
        EXPECT_EQ(count_of(op_set, i), 0u) << i;
    }
}

// The other scale gets no record either, and its entry in the result list is its answer to the query.
TEST_F(PluExtendedTest, GroupModeStopsWhenOneScaleFailsTheQuery) {
    struct query_case {
        int command;
        bool utf8;
    };
    const query_case cases[] = {{cmd::set_plu_data_extended, false}, {cmd::set_plu_data_extended_utf8, true}, {cmd::add_plu_to_block, false}};
    start_scales(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        dev_access::inputs(*dev).clear();  // 25 keeps the input map between calls
        // Only the second scale refuses the query, with status 150.
        scale(1).set_fault(op_mode, {emu::fault_kind::status, 150, 1});
        if (c.utf8)
            set_extended_plu_utf8();
        else
            set_extended_plu();
        // One failed query stops the command with -111 for every scale.
        EXPECT_EQ(run(c.command), -111);
        EXPECT_EQ(count_of(op_set, 0) + count_of(op_set, 1) + count_of(op_set_utf8, 0) + count_of(op_set_utf8, 1), 0u);
        EXPECT_FALSE(dev_access::inputs(*dev).count(param::PluBlock));
        // The first scale's entry is its successful answer to the query, and the second's is its
        // 150.
        EXPECT_EQ(dev->command_results().at(scale(0).address()), 0);
        EXPECT_EQ(dev->command_results().at(scale(1).address()), 150);
    }
}

// ROSTEST is encoded only after the query: its -1000 leaves the query's results in the list, every
// scale reading 0 although none got a record.
TEST_F(PluExtendedTest, CharacterOutsideTheCodePageInRostestLeavesTheQueryResults) {
    start_scales(2);
    for (const int command : {cmd::set_plu_data_extended, cmd::add_plu_to_block}) {
        SCOPED_TRACE(command);
        dev_access::inputs(*dev).clear();  // 25 keeps the input map between calls
        set_extended_plu();
        set_str(param::ROSTEST, "A\tB");
        EXPECT_EQ(run(command), -1000);
        // One query per scale, and no record to either.
        EXPECT_EQ(count_of(op_mode, 0) + count_of(op_mode, 1), 2u);
        EXPECT_EQ(count_of(op_set, 0) + count_of(op_set, 1), 0u);
        EXPECT_FALSE(dev_access::inputs(*dev).count(param::PluBlock));
        EXPECT_EQ(dev->command_results().at(scale(0).address()), 0);
        EXPECT_EQ(dev->command_results().at(scale(1).address()), 0);
        // Clearing the frames makes the next command's counts start from zero.
        scale(0).clear_frames();
        scale(1).clear_frames();
    }
}

TEST_F(PluExtendedTest, GroupModeChecksEveryModeAnswerForLength) {
    start_scales(2);
    // The second scale answers with a valid frame that lacks the mode byte.
    scale(1).set_fault(op_mode, {emu::fault_kind::truncate_payload, 0, 1});
    set_extended_plu();
    mark_log();
    EXPECT_EQ(run(cmd::set_plu_data_extended), -101);
    // The log names the address of the scale whose answer was short.
    EXPECT_NE(log_since_mark().find("short reply from " + scale(1).address()), std::string::npos);
    EXPECT_EQ(count_of(op_set, 0) + count_of(op_set, 1), 0u);
}
