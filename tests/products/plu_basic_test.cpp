// Basic PLU records in both encodings, the PLU count and the group-code setting.

#include "products/products_support.h"

using namespace products_test;
using fixture::transport;

namespace {
// As in the message file, each UTF-8 opcode is the Windows-1251 one behind a 0xFF prefix.
const bytes op_set = {0x50}, op_get = {0x51}, op_set_utf8 = {0xFF, 0x50}, op_get_utf8 = {0xFF, 0x51};
// The count and the two group-code-mode opcodes have no UTF-8 form.
const bytes op_count = {0xD0}, op_get_mode = {0x8C}, op_set_mode = {0x8D};
}  // namespace

class PluBasicTest : public products_fixture {
protected:
    // The Windows-1251 request of set_basic_plu, PLU number included.
    static bytes basic_1251(bytes name_first = padded(moloko, 28), bytes name_second = bytes(28, 0),
                            std::uint32_t group = 12) {
        // Field order, as the read test confirms: PLU number (2), item code (4), two 28-byte
        // names, price (4), shelf life (2), tare (2), group code (2), message number (2), one zero
        // byte, ROSTEST (4); 79 bytes, and the defaults match what set_basic_plu gives.
        return cat({le(7, 2), le(1234567, 4), name_first, name_second, le(12345, 4), le(30, 2), le(250, 2),
                    le(group, 2), le(3, 2), {0x00}, ascii("AB12")});
    }
    // Runs 22 and 96 on the valid parameter set changed by `change`; a refused record reaches no scale.
    template <class Change>
    void expect_both_forms(const Change& change, int win1251, int utf8) {
        // Each form starts from its own valid parameter set, so the one change is the only thing
        // that can make the command fail.
        for (bool u : {false, true}) {
            SCOPED_TRACE(u ? "utf8" : "win1251");
            scale(0).clear_frames();
            if (u)
                set_basic_plu_utf8();
            else
                set_basic_plu();
            // The change runs after the valid set so it can override or erase a single parameter.
            change();
            const int expected = u ? utf8 : win1251;
            EXPECT_EQ(run(u ? 96 : 22), expected);
            // A refused record must reach the scale as no frame; an accepted one as exactly one.
            EXPECT_EQ(count_of(u ? op_set_utf8 : op_set), expected == 0 ? 1u : 0u);
        }
    }
    static bytes basic_utf8(bytes name_first = ascii(moloko_utf8), bytes name_second = {}, std::uint32_t group = 12) {
        // counted prefixes each text with a two-byte little-endian length, so the UTF-8 record has
        // no fixed size and no padding.
        return cat({le(7, 2), le(1234567, 4), counted(name_first), counted(name_second), le(12345, 4), le(30, 2),
                    le(250, 2), le(group, 2), le(3, 2), {0x00}, counted(ascii("AB12"))});
    }
};

TEST_F(PluBasicTest, Win1251RecordArrivesAsLaidOut) {
    start_scales(1);
    set_basic_plu();
    set_str(param::NameSecond, "2%");
    ASSERT_EQ(run(cmd::set_plu_data), 0);
    const auto sent = data_of(op_set);
    ASSERT_EQ(sent.size(), 1u);
    // The second name is zero-padded to 28 bytes like the first.
    EXPECT_EQ(sent[0], basic_1251(padded(moloko, 28), padded(ascii("2%"), 28)));
    // 2 + 4 + 28 + 28 + 4 + 2 + 2 + 2 + 2 + 1 + 4 = 79.
    EXPECT_EQ(sent[0].size(), 79u);
}

TEST_F(PluBasicTest, Utf8RecordArrivesAsLaidOut) {
    start_scales(1, transport::udp);
    set_basic_plu_utf8();
    ASSERT_EQ(run(cmd::set_plu_data_utf8), 0);
    const auto sent = data_of(op_set_utf8);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], basic_utf8());
}

TEST_F(PluBasicTest, NamesAreCutToTheirWidthAndPadded) {
    start_scales(1);
    set_basic_plu();
    set_str(param::NameFirst, "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");  // 30 characters
    set_str(param::NameSecond, "abc");
    ASSERT_EQ(run(cmd::set_plu_data), 0);
    // Only the first 28 of the 30 characters are sent, and no padding follows because the field is
    // full.
    EXPECT_EQ(data_of(op_set).at(0), basic_1251(ascii("ABCDEFGHIJKLMNOPQRSTUVWXYZ12"), padded(ascii("abc"), 28)));
}

TEST_F(PluBasicTest, AbsentGroupCodeIsNoGroupInWin1251AndRequiredInUtf8) {
    start_scales(1);
    set_basic_plu();
    dev_access::inputs(*dev).erase(param::GroupCode);
    ASSERT_EQ(run(cmd::set_plu_data), 0);
    // Without a group code the Windows-1251 record carries 0xFFFF, the same value the range cases
    // accept as group 65535.
    EXPECT_EQ(data_of(op_set).at(0), basic_1251(padded(moloko, 28), bytes(28, 0), 0xFFFF));

    set_basic_plu_utf8();
    dev_access::inputs(*dev).erase(param::GroupCode);
    // The UTF-8 form treats the same absence as a missing parameter, and sends nothing.
    EXPECT_EQ(run(cmd::set_plu_data_utf8), -7);
    EXPECT_EQ(count_of(op_set_utf8), 0u);
}

// One parameter changed from the valid set; the result of 22 and of 96.
struct range_case {
    const char* what;
    ParamType p;
    int value;
    int win1251;
    int utf8;
};

TEST_F(PluBasicTest, RangesOfBothForms) {
    // The Windows-1251 price stops at 999999 while the UTF-8 one takes up to 9999999; group codes
    // above 9999 are refused except 65535.
    const range_case cases[] = {
        {"PLU 0", param::PLUNumber, 0, -104, -104},
        {"PLU 1", param::PLUNumber, 1, 0, 0},
        {"PLU 65535", param::PLUNumber, 65535, 0, 0},
        {"PLU 65536", param::PLUNumber, 65536, -104, -104},
        {"item code 0", param::ItemCode, 0, -104, -104},
        {"item code 9999999", param::ItemCode, 9999999, 0, 0},
        {"item code 10000000", param::ItemCode, 10000000, -104, -104},
        {"price 999999", param::Price, 999999, 0, 0},
        {"price 1000000", param::Price, 1000000, -104, 0},
        {"price 9999999", param::Price, 9999999, -104, 0},
        {"price 10000000", param::Price, 10000000, -104, -104},
        {"negative price", param::Price, -1, -104, -104},
        {"shelf life 9999", param::ShelfLife, 9999, 0, 0},
        {"shelf life 10000", param::ShelfLife, 10000, -104, -104},
        {"tare 15000", param::Tare, 15000, 0, 0},
        {"tare 15001", param::Tare, 15001, -104, -104},
        {"negative tare", param::Tare, -1, -104, -104},
        {"group 9999", param::GroupCode, 9999, 0, 0},
        {"group 10000", param::GroupCode, 10000, -104, -104},
        {"group 65534", param::GroupCode, 65534, -104, -104},
        {"group 65535", param::GroupCode, 65535, 0, 0},
        {"message 65535", param::MessageNumber, 65535, 0, 0},
        {"message 65536", param::MessageNumber, 65536, -104, -104},
    };
    start_scales(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expect_both_forms([&] { set_int(c.p, c.value); }, c.win1251, c.utf8);
    }
    // The last accepted Windows-1251 record (message number 65535) is stored as sent.
    const auto stored = scale(0).with_state([](emu::scale_state& s) { return s.plus.at({7, false, false}).bytes; });
    // The last case run is message 65535, with the group code left at its default 12.
    EXPECT_EQ(bytes(stored.begin() + 68, stored.begin() + 72), cat({le(12, 2), le(65535, 2)}));
}

TEST_F(PluBasicTest, MissingAndWrongKindParameters) {
    struct kind_case {
        const char* what;
        ParamType p;
        // erase removes the parameter; as_int and as_string give it the other kind.
        enum { erase, as_int, as_string } change;
        int win1251;
        int utf8;
    };
    // A missing second name is allowed in both forms, yet one of the wrong kind is still refused
    // with -8; every other missing field gives -7.
    const kind_case cases[] = {
        {"no first name", param::NameFirst, kind_case::erase, -7, -7},
        {"no second name", param::NameSecond, kind_case::erase, 0, 0},
        {"second name as int", param::NameSecond, kind_case::as_int, -8, -8},
        {"no ROSTEST", param::ROSTEST, kind_case::erase, -7, -7},
        {"price as text", param::Price, kind_case::as_string, -8, -8},
        {"group code as text", param::GroupCode, kind_case::as_string, -8, -8},
        {"first name as int", param::NameFirst, kind_case::as_int, -8, -8},
        {"no message number", param::MessageNumber, kind_case::erase, -7, -7},
    };
    start_scales(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expect_both_forms(
            [&] {
                if (c.change == kind_case::erase) dev_access::inputs(*dev).erase(c.p);
                if (c.change == kind_case::as_int) set_int(c.p, 1);
                if (c.change == kind_case::as_string) set_str(c.p, "1");
            },
            c.win1251, c.utf8);
    }
}

TEST_F(PluBasicTest, FirstFailingFieldInRecordOrderDecides) {
    start_scales(1);
    // Price comes before Tare: 22 reports the price, 96 (which accepts it) the missing tare.
    set_basic_plu();
    set_int(param::Price, 1000000);
    dev_access::inputs(*dev).erase(param::Tare);
    EXPECT_EQ(run(cmd::set_plu_data), -104);
    set_basic_plu_utf8();
    set_int(param::Price, 1000000);
    dev_access::inputs(*dev).erase(param::Tare);
    EXPECT_EQ(run(cmd::set_plu_data_utf8), -7);
    // Both refusals happen before sending, so neither run put a frame out.
    EXPECT_TRUE(scale(0).frames().empty());
}

TEST_F(PluBasicTest, LineBreakHasNoWin1251CodeButPassesAsUtf8) {
    start_scales(1);
    set_basic_plu();
    set_str(param::NameFirst, "Milk\nfresh");
    // The line break has no Windows-1251 code, so the whole record fails with -1000 and sends
    // nothing.
    EXPECT_EQ(run(cmd::set_plu_data), -1000);
    EXPECT_EQ(count_of(op_set), 0u);

    set_basic_plu_utf8();
    set_bytes(param::NameFirst, fixture::bytes_of("Milk\nfresh"));
    // The UTF-8 form takes the same text as raw bytes, with no code-page check.
    ASSERT_EQ(run(cmd::set_plu_data_utf8), 0);
    EXPECT_EQ(data_of(op_set_utf8).at(0), basic_utf8(ascii("Milk\nfresh")));
}

TEST_F(PluBasicTest, CharacterBeyondTheWidthIsNotChecked) {
    start_scales(1);
    set_basic_plu();
    set_str(param::ROSTEST, "AB12\n");  // the line break is the fifth character of a 4-byte field
    ASSERT_EQ(run(cmd::set_plu_data), 0);
    // Only "AB12" fits the field, so the fifth character is never encoded and the record equals
    // the default one.
    EXPECT_EQ(data_of(op_set).at(0), basic_1251());
}

TEST_F(PluBasicTest, Utf8TextLongerThanItsCountCanHoldIsRefused) {
    start_scales(1);
    set_basic_plu_utf8();
    set_bytes(param::NameFirst, byte_buffer(65536, std::byte{'a'}));
    // 65536 bytes cannot be given in a two-byte count, so the record is refused with -104 and not
    // sent.
    EXPECT_EQ(run(cmd::set_plu_data_utf8), -104);
    EXPECT_EQ(count_of(op_set_utf8), 0u);

    set_basic_plu_utf8();
    set_bytes(param::NameFirst, byte_buffer(65535, std::byte{'a'}));
    ASSERT_EQ(run(cmd::set_plu_data_utf8), 0);
    const auto sent = data_of(op_set_utf8);
    ASSERT_EQ(sent.size(), 1u);
    // Bytes 6 and 7 are the first name's count, after 2 of PLU number and 4 of item code; 65535
    // fills it as 0xFF 0xFF.
    EXPECT_EQ(bytes(sent[0].begin() + 6, sent[0].begin() + 8), (bytes{0xFF, 0xFF}));
}

TEST_F(PluBasicTest, GroupModeWritesToEveryScaleAndRefusesReads) {
    start_scales(2);
    set_basic_plu();
    ASSERT_EQ(run(cmd::set_plu_data), 0);
    EXPECT_EQ(data_of(op_set, 0).at(0), basic_1251());
    EXPECT_EQ(data_of(op_set, 1).at(0), basic_1251());
    // The basic read, the UTF-8 read, and the reads checked against the count and mode opcodes are
    // all refused with -110 in group mode.
    for (int c : {23, 97, 29, 41}) {
        set_int(param::PLUNumber, 7);
        EXPECT_EQ(run(c), -110) << c;
    }
    // None of the four reads put its opcode on the first scale.
    EXPECT_EQ(count_of(op_get, 0) + count_of(op_get_utf8, 0) + count_of(op_count, 0) + count_of(op_get_mode, 0), 0u);
}

TEST_F(PluBasicTest, Win1251RecordIsReadIntoItsParameters) {
    start_scales(1);
    // The first name holds a zero between "AB" and "C".
    bytes name_first = padded({'A', 'B', 0, 'C'}, 28);
    store_plu(9, false, false,
              cat({le(7654321, 4), name_first, padded(moloko, 28), le(0xFFFFFFFE, 4), le(45, 2), le(15000, 2),
                   le(65535, 2), le(777, 2), {0x55}, {'X', 0, 'Y', 0}}));
    set_int(param::PLUNumber, 9);
    ASSERT_EQ(run(cmd::get_plu_data), 0);
    // The read request is only the two-byte PLU number.
    EXPECT_EQ(data_of(op_get).at(0), le(9, 2));
    EXPECT_EQ(out_int(param::ItemCode), 7654321);
    // The zero inside the name is dropped, so "AB", zero, "C" reads as "ABC".
    EXPECT_EQ(out_str(param::NameFirst), "ABC");
    // The 28-byte Windows-1251 name comes back as UTF-8 text.
    EXPECT_EQ(out_str(param::NameSecond), moloko_utf8);
    EXPECT_EQ(out_int(param::Price), -2);  // read as a signed 32-bit number
    EXPECT_EQ(out_int(param::ShelfLife), 45);
    EXPECT_EQ(out_int(param::Tare), 15000);
    // 0xFFFF is passed through as 65535.
    EXPECT_EQ(out_int(param::GroupCode), 65535);
    EXPECT_EQ(out_int(param::MessageNumber), 777);
    // Zero bytes inside ROSTEST are dropped as in the names.
    EXPECT_EQ(out_str(param::ROSTEST), "XY");
}

TEST_F(PluBasicTest, Utf8RecordIsReadIntoByteArrays) {
    open_scales(1, transport::kept_open);
    store_plu(9, true, false,
              cat({le(5, 4), counted(ascii(moloko_utf8)), counted({}), le(9999999, 4), le(1, 2), le(2, 2), le(3, 2),
                   le(4, 2), {0x00}, counted(ascii("R\x01"))}));
    set_int(param::PLUNumber, 9);
    ASSERT_EQ(run(cmd::get_plu_data_utf8), 0);
    EXPECT_EQ(out_int(param::ItemCode), 5);
    EXPECT_EQ(out_bytes(param::NameFirst), fixture::bytes_of(moloko_utf8));
    EXPECT_TRUE(out_bytes(param::NameSecond).empty());
    EXPECT_EQ(out_int(param::Price), 9999999);
    EXPECT_EQ(out_int(param::ShelfLife), 1);
    EXPECT_EQ(out_int(param::Tare), 2);
    EXPECT_EQ(out_int(param::GroupCode), 3);
    EXPECT_EQ(out_int(param::MessageNumber), 4);
    EXPECT_EQ(out_bytes(param::ROSTEST), fixture::bytes_of("R\x01"));
}

// The scale keeps each form of record apart: only the reader of the writer's form finds it, while the
// count takes it in whichever form it was written.
TEST_F(PluBasicTest, EachFormIsFoundOnlyByItsOwnReader) {
    struct form_case {
        int write;
        int read;
    };
    const form_case forms[] = {{cmd::set_plu_data, cmd::get_plu_data},
                               {cmd::set_plu_data_utf8, cmd::get_plu_data_utf8},
                               {cmd::set_plu_data_extended, cmd::get_plu_data_extended},
                               {cmd::set_plu_data_extended_utf8, cmd::get_plu_data_extended_utf8}};
    start_scales(1);
    for (const auto& written : forms) {
        SCOPED_TRACE("written with " + std::to_string(written.write));
        // Clearing the stored records leaves the write just made as the only one on the scale.
        scale(0).with_state([](emu::scale_state& s) { s.plus.clear(); });
        // Both Windows-1251 writers, basic and extended, take set_extended_plu's parameters; both
        // UTF-8 writers take the UTF-8 set.
        if (written.write == cmd::set_plu_data || written.write == cmd::set_plu_data_extended)
            set_extended_plu();
        else
            set_extended_plu_utf8();
        ASSERT_EQ(run(written.write), 0);
        for (const auto& reader : forms) {
            SCOPED_TRACE("read with " + std::to_string(reader.read));
            set_int(param::PLUNumber, 7);
            // A reader of any other form finds nothing and returns the scale's 140.
            EXPECT_EQ(run(reader.read), reader.read == written.read ? 0 : 140);
        }
        ASSERT_EQ(run(cmd::get_plu_count), 0);
        // The count is one, whichever form the record was written in.
        EXPECT_EQ(out_int(param::PLUCount), 1);
    }
}

TEST_F(PluBasicTest, ReadPluNumberIsCheckedBeforeSending) {
    start_scales(1);
    // 0, 65536 and -1 are all refused before anything is sent, by both read forms.
    for (int n : {0, 65536, -1}) {
        set_int(param::PLUNumber, n);
        EXPECT_EQ(run(cmd::get_plu_data), -104) << n;
        set_int(param::PLUNumber, n);
        EXPECT_EQ(run(cmd::get_plu_data_utf8), -104) << n;
    }
    // The PLU number set before each run does not outlast it, so here it is absent and the read
    // gives -7.
    EXPECT_EQ(run(cmd::get_plu_data), -7);
    EXPECT_TRUE(scale(0).frames().empty());
}

// A reply cut inside the record gives -101 and leaves no output at all.
TEST_F(PluBasicTest, ShortRecordRepliesGiveNoOutputs) {
    struct cut_case {
        int command;
        bool utf8;
        bytes opcode;
        int kept;
    };
    // The record stored for the UTF-8 reads, laid out like basic_utf8's record without the PLU
    // number.
    const bytes utf8_record = cat({le(5, 4), counted(ascii("abcdef")), counted(ascii("xyz")), le(1, 4), le(1, 2),
                                   le(2, 2), le(3, 2), le(4, 2), {0x00}, counted(ascii("R"))});
    // 76 is one byte short of the 77-byte stored Windows-1251 record; 4 + 2 + 6 + 2 + 1 covers the
    // item code, the first name with its count, the second count and one byte of "xyz".
    const cut_case cases[] = {
        {cmd::get_plu_data, false, op_get, 76},  // one byte short of 77
        {23, false, op_get, 0},
        {cmd::get_plu_data_utf8, true, op_get_utf8, 4 + 2 + 6 + 2 + 1},               // inside the second name
        {97, true, op_get_utf8, static_cast<int>(utf8_record.size()) - 1},  // inside ROSTEST
    };
    start_scales(1);
    // Both forms are stored under PLU 9 at once, kept apart by the utf8 part of the key.
    store_plu(9, false, false, bytes(77, 0x41));
    store_plu(9, true, false, utf8_record);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " kept " + std::to_string(c.kept));
        scale(0).set_fault(c.opcode, {emu::fault_kind::truncate_payload, c.kept, 1});
        set_int(param::PLUNumber, 9);
        mark_log();
        EXPECT_EQ(run(c.command), -101);
        // No output at all, not even the fields read before the cut.
        EXPECT_EQ(outputs(), 0u);
        // Both Windows-1251 reads log under "get_plu_data" and both UTF-8 reads under
        // "get_plu_data_utf8".
        EXPECT_NE(log_since_mark().find(std::string(c.utf8 ? "get_plu_data_utf8" : "get_plu_data") + " -101"),
                  std::string::npos);
    }
}

TEST_F(PluBasicTest, ScaleRefusalIsLoggedAndReturned) {
    start_scales(1);
    set_basic_plu();
    scale(0).set_fault(op_set, {emu::fault_kind::status, 150, 1});
    mark_log();
    // A scale status of 150 becomes the command result and is logged under the command's name.
    EXPECT_EQ(run(cmd::set_plu_data), 150);
    const std::string log = log_since_mark();
    EXPECT_NE(log.find("'set_plu_data' start"), std::string::npos);
    EXPECT_NE(log.find("set_plu_data 150"), std::string::npos);

    set_int(param::PLUNumber, 1);
    mark_log();
    EXPECT_EQ(run(cmd::get_plu_data), 140);  // nothing stored under that number
    EXPECT_NE(log_since_mark().find("get_plu_data 140"), std::string::npos);
    // A read refused by the scale leaves no outputs.
    EXPECT_EQ(outputs(), 0u);
}

TEST_F(PluBasicTest, PluCountIsReadAndBoundsChecked) {
    start_scales(1);
    store_plu(1, false, false, bytes(77, 0));
    store_plu(2, true, false, bytes(10, 0));
    // Three records under two numbers, PLU 2 in two forms; the count below is 2.
    store_plu(2, false, true, bytes(80, 0));
    ASSERT_EQ(run(cmd::get_plu_count), 0);
    EXPECT_EQ(out_int(param::PLUCount), 2);

    // A count reply cut to one byte is short, so the read fails with -101 and sets no output.
    scale(0).set_fault(op_count, {emu::fault_kind::truncate_payload, 1, 1});
    EXPECT_EQ(run(cmd::get_plu_count), -101);
    EXPECT_FALSE(has_output(param::PLUCount));
}

TEST_F(PluBasicTest, GroupCodeModeIsSetAndRead) {
    start_scales(1);
    set_int(param::UseGroupCodeAsProp, 1);
    ASSERT_EQ(run(cmd::set_using_group_code), 0);
    // The mode goes out as a single byte.
    EXPECT_EQ(data_of(op_set_mode).at(0), (bytes{0x01}));
    EXPECT_EQ(scale(0).with_state([](emu::scale_state& s) { return s.group_code_mode; }), 1);
    ASSERT_EQ(run(cmd::get_using_group_code), 0);
    EXPECT_EQ(out_int(param::UseGroupCodeAsProp), 1);

    // Only 0 and 1 are accepted.
    for (int bad : {2, -1}) {
        set_int(param::UseGroupCodeAsProp, bad);
        EXPECT_EQ(run(cmd::set_using_group_code), -104) << bad;
    }
    // The value set before the last run does not outlast it, so the parameter is missing here and
    // the write gives -7.
    EXPECT_EQ(run(cmd::set_using_group_code), -7);
    // Only the first, valid write sent a frame.
    EXPECT_EQ(count_of(op_set_mode), 1u);

    // A mode reply with no payload gives -101 and no output.
    scale(0).set_fault(op_get_mode, {emu::fault_kind::truncate_payload, 0, 1});
    EXPECT_EQ(run(cmd::get_using_group_code), -101);
    EXPECT_FALSE(has_output(param::UseGroupCodeAsProp));
}

TEST_F(PluBasicTest, GroupCodeModeIsSetOnEveryListedScale) {
    start_scales(2, transport::udp);
    set_int(param::UseGroupCodeAsProp, 1);
    ASSERT_EQ(run(cmd::set_using_group_code), 0);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(scale(i).with_state([](emu::scale_state& s) { return s.group_code_mode; }), 1) << i;
}
