// Message lines in both encodings: single writes through the message block, and reads.

#include "products/products_support.h"

using namespace products_test;
using fixture::transport;

namespace {
// Each UTF-8 opcode is its Windows-1251 opcode behind a 0xFF prefix, and frames are picked out by
// the whole sequence, so the prefix is part of the key.
const bytes op_set = {0x52}, op_get = {0x53}, op_set_utf8 = {0xFF, 0x52}, op_get_utf8 = {0xFF, 0x53};
// "Привет" in Windows-1251.
const bytes privet = {0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2};
}  // namespace

class MessageRecordsTest : public products_fixture {
protected:
    // Puts a line straight into the emulated scale's table under {number, line}, bypassing the
    // driver, so the read tests decide exactly which bytes the scale returns; utf8 marks the form
    // the line is kept in.
    void store_line(std::uint16_t number, std::uint8_t line, const bytes& text, bool utf8) {
        scale(0).with_state([&](emu::scale_state& s) { s.messages[{number, line}] = emu::message_line{text, utf8}; });
    }
};

TEST_F(MessageRecordsTest, Win1251LineIsSentAsOneEntry) {
    start_scales(1);
    set_message_line(5, 2);
    set_str(param::MessageString, "Привет");
    mark_log();
    ASSERT_EQ(run(cmd::set_message_data), 0);
    EXPECT_NE(log_since_mark().find("'set_message_data' start"), std::string::npos);
    const auto sent = data_of(op_set);
    ASSERT_EQ(sent.size(), 1u);
    // The request is the message number in two little-endian bytes, the line number in one byte,
    // then the Windows-1251 text padded to 50 bytes: 2 + 1 + 50 = 53 bytes in one frame.
    EXPECT_EQ(sent[0], cat({le(5, 2), {2}, padded(privet, 50)}));
    // The scale keeps the padded 50 bytes, padding included.
    EXPECT_EQ(scale(0).with_state([](emu::scale_state& s) { return s.messages.at({5, 2}).text; }), padded(privet, 50));
}

TEST_F(MessageRecordsTest, LongLineIsCutToFiftyCharacters) {
    start_scales(1);
    set_message_line();
    // The first 50 characters are all 'x', so the cut shows as the absence of every digit in the
    // frame.
    const std::string sixty = std::string(50, 'x') + "0123456789";
    set_str(param::MessageString, sixty);
    ASSERT_EQ(run(cmd::set_message_data), 0);
    EXPECT_EQ(data_of(op_set).at(0), cat({le(5, 2), {2}, bytes(50, 'x')}));
}

TEST_F(MessageRecordsTest, Utf8LineCarriesItsByteCount) {
    start_scales(1, transport::udp);
    set_message_line(5, 2);
    set_bytes(param::MessageString, fixture::bytes_of("Hello, \xD0\x9C"));  // 9 bytes
    ASSERT_EQ(run(cmd::set_message_data_utf8), 0);
    const auto sent = data_of(op_set_utf8);
    ASSERT_EQ(sent.size(), 1u);
    // The UTF-8 form replaces the fixed width with a two-byte little-endian byte count and sends
    // no padding: 9 here is 7 ASCII bytes plus the two bytes of one Cyrillic letter.
    EXPECT_EQ(sent[0], cat({le(5, 2), {2}, {9, 0}, ascii("Hello, \xD0\x9C")}));

    set_message_line(1, 1);
    set_bytes(param::MessageString, fixture::bytes_of("1234567"));
    ASSERT_EQ(run(cmd::set_message_data_utf8), 0);
    // 2 bytes of message number, 1 of line number, 2 of count and 7 of text make 12.
    EXPECT_EQ(data_of(op_set_utf8).at(1).size(), 12u);
}

TEST_F(MessageRecordsTest, KeyAndTextChecksOfBothForms) {
    struct line_case {
        const char* what;
        ParamType p;
        int value;  // used unless `erase`
        bool erase;
        int result;
    };
    const line_case cases[] = {
        {"message 0", param::MessageNumber, 0, false, -104},
        {"message 65535", param::MessageNumber, 65535, false, 0},
        {"message 65536", param::MessageNumber, 65536, false, -104},
        {"negative message", param::MessageNumber, -5, false, -104},
        {"line 0", param::StringNumber, 0, false, -104},
        {"line 255", param::StringNumber, 255, false, 0},
        {"line 256", param::StringNumber, 256, false, -104},
        {"no line", param::StringNumber, 0, true, -7},
        {"no text", param::MessageString, 0, true, -7},
        {"text as int", param::MessageString, 1, false, -8},
    };
    start_scales(1);
    for (const auto& c : cases) {
        for (bool utf8 : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (utf8 ? " utf8" : " win1251"));
            scale(0).clear_frames();
            set_message_line();
            // The UTF-8 runs get the text as a byte array, the form every UTF-8 write here is
            // given.
            if (utf8) set_bytes(param::MessageString, fixture::bytes_of("Hi"));
            if (c.erase)
                dev_access::inputs(*dev).erase(c.p);
            else
                set_int(c.p, c.value);
            // Each case runs through both write commands; a line number must fit one byte and a
            // message number two, with 0 refused in both.
            EXPECT_EQ(run(utf8 ? 101 : 31), c.result);
            // A refused key or text sends no frame at all, and an accepted one exactly one.
            EXPECT_EQ(count_of(utf8 ? op_set_utf8 : op_set), c.result == 0 ? 1u : 0u);
        }
    }
}

TEST_F(MessageRecordsTest, CharacterOutsideTheCodePageSendsNothing) {
    start_scales(1);
    set_message_line();
    set_str(param::MessageString, "tab\there");
    // A tab has no code in the code page, so the write fails with -1000 before any frame goes out
    // and before a message block parameter is produced.
    EXPECT_EQ(run(cmd::set_message_data), -1000);
    EXPECT_TRUE(scale(0).frames().empty());
    EXPECT_FALSE(dev_access::inputs(*dev).count(param::MessageBlock));
}

TEST_F(MessageRecordsTest, Win1251LineIsReadWithoutZeroBytes) {
    start_scales(1);
    store_line(5, 2, {'A', 'B', 'C', 'D', 0, 0}, false);
    // The zero byte here sits in the middle of the text, followed by '!'.
    store_line(5, 3, cat({privet, {0}, ascii("!")}), false);
    set_message_line(5, 2);
    ASSERT_EQ(run(cmd::get_message_data), 0);
    EXPECT_EQ(data_of(op_get).at(0), cat({le(5, 2), {2}}));
    // The trailing zero bytes are dropped from the output string.
    EXPECT_EQ(out_str(param::MessageString), "ABCD");
    set_message_line(5, 3);
    ASSERT_EQ(run(cmd::get_message_data), 0);
    // A zero in the middle is dropped rather than ending the text, and the Windows-1251 bytes come
    // back as UTF-8 text.
    EXPECT_EQ(out_str(param::MessageString), "Привет!");
}

// A reply of more than 254 bytes after LEN carries LEN 0xFF: the text is measured from the reply.
TEST_F(MessageRecordsTest, LongReplyIsMeasuredFromItsSize) {
    start_scales(1);
    bytes text(300, 'q');
    // A distinct last byte shows the read kept all 300 bytes and did not stop at the largest
    // length LEN can give.
    text.back() = 'z';
    store_line(5, 2, text, false);
    set_message_line(5, 2);
    ASSERT_EQ(run(cmd::get_message_data), 0);
    const std::string read = out_str(param::MessageString);
    EXPECT_EQ(read.size(), 300u);
    EXPECT_EQ(read.back(), 'z');
}

TEST_F(MessageRecordsTest, Utf8LineIsReadAsBytes) {
    open_scales(1, transport::kept_open);
    store_line(5, 2, ascii("Молоко 1L"), true);
    set_message_line(5, 2);
    // The UTF-8 read hands the stored bytes back as a byte array, with no conversion.
    ASSERT_EQ(run(cmd::get_message_data_utf8), 0);
    EXPECT_EQ(data_of(op_get_utf8).at(0), cat({le(5, 2), {2}}));
    EXPECT_EQ(out_bytes(param::MessageString), fixture::bytes_of("Молоко 1L"));
}

TEST_F(MessageRecordsTest, ShortUtf8ReplyGivesNoOutput) {
    start_scales(1);
    store_line(5, 2, ascii("abcdef"), true);
    for (int kept : {0, 1, 7}) {
        SCOPED_TRACE(kept);
        // The reply payload is cut to `kept` bytes; every cut here leaves the text short, so the
        // read fails with -101, logs it and writes no output.
        scale(0).set_fault(op_get_utf8, {emu::fault_kind::truncate_payload, kept, 1});
        set_message_line(5, 2);
        mark_log();
        EXPECT_EQ(run(cmd::get_message_data_utf8), -101);
        EXPECT_FALSE(has_output(param::MessageString));
        EXPECT_NE(log_since_mark().find("get_message_data_utf8 -101"), std::string::npos);
    }
}

TEST_F(MessageRecordsTest, ReadKeyIsCheckedAndGroupModeRefusesReads) {
    start_scales(1);
    set_message_line(0, 1);
    EXPECT_EQ(run(cmd::get_message_data), -104);
    set_message_line(1, 256);
    EXPECT_EQ(run(cmd::get_message_data_utf8), -104);
    EXPECT_TRUE(scale(0).frames().empty());

    // A non-zero status from the scale becomes the command result itself and is logged under the
    // command's name.
    scale(0).set_fault(op_get, {emu::fault_kind::status, 150, 1});
    set_message_line();
    mark_log();
    EXPECT_EQ(run(cmd::get_message_data), 150);
    EXPECT_NE(log_since_mark().find("get_message_data 150"), std::string::npos);
    EXPECT_FALSE(has_output(param::MessageString));
}

TEST_F(MessageRecordsTest, GroupModeWritesEveryScaleAndRefusesReads) {
    start_scales(2);
    set_message_line();
    ASSERT_EQ(run(cmd::set_message_data), 0);
    // With two scales started, each receives the same write.
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(data_of(op_set, i).at(0), cat({le(5, 2), {2}, padded(ascii("Hi"), 50)}));
    // Both read commands are refused with -110 while more than one scale is listed.
    for (int c : {32, 102}) {
        set_message_line();
        EXPECT_EQ(run(c), -110) << c;
    }
}
