// PLU and message blocks: growing over several commands, sending with and without a count byte,
// and the refusals that keep a block from reaching a scale malformed.

#include "products/products_support.h"

using namespace products_test;
using fixture::transport;

namespace {
const bytes op_plu_block = {0x55}, op_plu_ext = {0x57}, op_plu_ext_utf8 = {0xFF, 0x57};
const bytes op_msg = {0x52}, op_msg_utf8 = {0xFF, 0x52}, op_msg_block = {0x59};
const bytes op_group_mode = {0x8C};
}  // namespace

class RecordBlocksTest : public products_fixture {
protected:
    // Appends PLU records numbered first..last with command 25; only the number changes between them.
    void append_plus(int first, int last) {
        set_extended_plu(first);
        for (int n = first; n <= last; ++n) {
            set_int(param::PLUNumber, n);
            ASSERT_EQ(run(cmd::add_plu_to_block), 0) << n;
        }
    }
    void append_lines(int count, int command = 30) {
        set_message_line(9, 1);
        if (command == cmd::add_message_to_block_utf8) set_bytes(param::MessageString, fixture::bytes_of("Hi"));
        for (int n = 1; n <= count; ++n) {
            set_int(param::StringNumber, n);
            ASSERT_EQ(run(command), 0) << n;
        }
    }
    std::size_t block_size(ParamType p) {
        auto it = dev_access::inputs(*dev).find(p);
        return it == dev_access::inputs(*dev).end() ? 0 : static_cast<param_bytearray*>(it->second.get())->value.size();
    }
    bytes plu_entry(int n) const { return cat({le(static_cast<std::uint32_t>(n), 2), extended_record_1251()}); }
    static bytes line_entry(int n) { return cat({le(9, 2), {static_cast<std::uint8_t>(n)}, padded(ascii("Hi"), 50)}); }
};

TEST_F(RecordBlocksTest, SixPluRecordsGoOutWithTheirCount) {
    start_scales(1);
    append_plus(1, 6);
    EXPECT_EQ(block_size(param::PluBlock), 492u);
    mark_log();
    ASSERT_EQ(run(cmd::set_plu_block_data), 0);
    EXPECT_NE(log_since_mark().find("'set_plu_block_data' start"), std::string::npos);
    const auto sent = data_of(op_plu_block);
    ASSERT_EQ(sent.size(), 1u);
    bytes expected = {6};
    for (int n = 1; n <= 6; ++n) expected = cat({expected, plu_entry(n)});
    EXPECT_EQ(sent[0], expected);
    EXPECT_EQ(sent[0].size(), 493u);
    EXPECT_EQ(scale(0).with_state([](emu::scale_state& s) { return s.plus.size(); }), 6u);
    // The block went with the command: nothing is left to send again.
    EXPECT_EQ(run(cmd::set_plu_block_data), -7);
}

TEST_F(RecordBlocksTest, SeventhRecordIsAppendedButTheBlockIsRefused) {
    start_scales(1);
    append_plus(1, 7);
    EXPECT_EQ(block_size(param::PluBlock), 7u * 82u);
    EXPECT_EQ(run(cmd::set_plu_block_data), -104);
    EXPECT_EQ(count_of(op_plu_block), 0u);
    EXPECT_EQ(run(cmd::set_plu_block_data), -7);  // discarded with the input map
}

TEST_F(RecordBlocksTest, FailedAppendKeepsTheBlock) {
    start_scales(1);
    append_plus(1, 1);
    set_int(param::PLUNumber, 2);
    set_int(param::Tare, 15001);
    EXPECT_EQ(run(cmd::add_plu_to_block), -104);
    EXPECT_EQ(block_size(param::PluBlock), 82u);
    set_int(param::Tare, 250);
    ASSERT_EQ(run(cmd::add_plu_to_block), 0);
    ASSERT_EQ(run(cmd::set_plu_block_data), 0);
    EXPECT_EQ(data_of(op_plu_block).at(0), cat({{2}, plu_entry(1), plu_entry(2)}));
}

TEST_F(RecordBlocksTest, CharacterOutsideTheCodePageKeepsTheBlock) {
    start_scales(1);
    append_plus(1, 1);
    set_int(param::PLUNumber, 2);
    set_str(param::NameSecond, "a\x01");
    EXPECT_EQ(run(cmd::add_plu_to_block), -1000);
    EXPECT_EQ(block_size(param::PluBlock), 82u);
    dev_access::inputs(*dev).erase(param::NameSecond);
    ASSERT_EQ(run(cmd::set_plu_block_data), 0);
    EXPECT_EQ(data_of(op_plu_block).at(0), cat({{1}, plu_entry(1)}));
}

TEST_F(RecordBlocksTest, AnotherCommandBetweenAppendsDiscardsTheBlock) {
    start_scales(1);
    append_plus(1, 2);
    ASSERT_EQ(run(cmd::get_plu_count), 0);
    EXPECT_EQ(run(cmd::set_plu_block_data), -7);
    EXPECT_EQ(count_of(op_plu_block), 0u);
}

TEST_F(RecordBlocksTest, SingleWriteSendsEarlierRecordsFirstWithoutCount) {
    start_scales(1);
    append_plus(1, 2);
    set_int(param::PLUNumber, 3);
    ASSERT_EQ(run(cmd::set_plu_data_extended), 0);
    const auto sent = data_of(op_plu_ext);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], cat({plu_entry(1), plu_entry(2), plu_entry(3)}));
    EXPECT_EQ(sent[0].size(), 246u);
}

TEST_F(RecordBlocksTest, SendingWithoutAppendsGivesMissing) {
    start_scales(1);
    EXPECT_EQ(run(cmd::set_plu_block_data), -7);
    EXPECT_EQ(run(cmd::set_message_block_data), -7);
    EXPECT_TRUE(scale(0).frames().empty());
}

TEST_F(RecordBlocksTest, EightMessageLinesGoOutWithTheirCount) {
    start_scales(1);
    append_lines(8);
    EXPECT_EQ(block_size(param::MessageBlock), 424u);
    ASSERT_EQ(run(cmd::set_message_block_data), 0);
    bytes expected = {8};
    for (int n = 1; n <= 8; ++n) expected = cat({expected, line_entry(n)});
    EXPECT_EQ(data_of(op_msg_block).at(0), expected);
    EXPECT_EQ(scale(0).with_state([](emu::scale_state& s) { return s.messages.size(); }), 8u);

    append_lines(9);
    EXPECT_EQ(run(cmd::set_message_block_data), -104);
    EXPECT_EQ(count_of(op_msg_block), 1u);
    EXPECT_EQ(run(cmd::set_message_block_data), -7);  // discarded with the input map
}

TEST_F(RecordBlocksTest, SingleLineWriteSendsEarlierLinesFirst) {
    start_scales(1);
    append_lines(2);
    set_int(param::StringNumber, 3);
    ASSERT_EQ(run(cmd::set_message_data), 0);
    EXPECT_EQ(data_of(op_msg).at(0), cat({line_entry(1), line_entry(2), line_entry(3)}));

    append_lines(2, 100);
    set_int(param::StringNumber, 3);
    ASSERT_EQ(run(cmd::set_message_data_utf8), 0);
    bytes expected;
    for (std::uint8_t n = 1; n <= 3; ++n) expected = cat({expected, le(9, 2), {n}, counted(ascii("Hi"))});
    EXPECT_EQ(data_of(op_msg_utf8).at(0), expected);
}

// A block holds records of one encoding only and goes out through a command of that encoding.
TEST_F(RecordBlocksTest, EncodingsDoNotMix) {
    struct mix_case {
        const char* what;
        int append;        // builds the first record
        int second;        // the command that meets the block
        bytes opcode;      // what must not be sent
        ParamType block;
    };
    const mix_case cases[] = {
        {"PLU block, then UTF-8 write", 25, 98, op_plu_ext_utf8, param::PluBlock},
        {"Windows-1251 lines, then UTF-8 write", 30, 101, op_msg_utf8, param::MessageBlock},
        {"UTF-8 lines, then Windows-1251 write", 100, 31, op_msg, param::MessageBlock},
        {"UTF-8 lines, then Windows-1251 append", 100, 30, bytes{}, param::MessageBlock},
        {"UTF-8 lines, then counted block", 100, 33, op_msg_block, param::MessageBlock},
    };
    start_scales(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dev_access::inputs(*dev).clear();
        scale(0).clear_frames();
        if (c.append == 25) {
            append_plus(1, 1);
            set_extended_plu_utf8(2);
        } else {
            append_lines(1, c.append);
            set_int(param::StringNumber, 2);
            if (c.second == 101) set_bytes(param::MessageString, fixture::bytes_of("Hi"));
            if (c.second == 31 || c.second == 30) set_str(param::MessageString, "Hi");
        }
        const std::size_t before = block_size(c.block);
        // The form is known before anything goes out: whatever the scale would answer to the group-code
        // mode query, the answer is the refusal, and nothing is sent.
        scale(0).clear_frames();
        scale(0).set_fault(op_group_mode, {emu::fault_kind::status, 150, 1});
        mark_log();
        EXPECT_EQ(run(c.second), -104);
        EXPECT_NE(log_since_mark().find("records"), std::string::npos);
        EXPECT_TRUE(scale(0).frames().empty());
        if (!c.opcode.empty()) {
            EXPECT_EQ(count_of(c.opcode), 0u);
        }
        scale(0).clear_faults();
        if (c.second == 30) {
            EXPECT_EQ(block_size(c.block), before);  // the append left the block as it was
        } else {
            EXPECT_EQ(block_size(c.block), 0u);  // a refused send empties the block all the same
        }
    }
}

TEST_F(RecordBlocksTest, BlockWithATrailingFragmentIsRefused) {
    start_scales(1);
    // A block put in from outside the appends has no form marker and is taken as Windows-1251.
    set_bytes(param::PluBlock, to_buffer(cat({plu_entry(1), {0x00}})));
    EXPECT_EQ(run(cmd::set_plu_block_data), -104);
    set_bytes(param::MessageBlock, to_buffer(cat({line_entry(1), line_entry(2), {0x01, 0x02}})));
    EXPECT_EQ(run(cmd::set_message_block_data), -104);
    set_bytes(param::PluBlock, to_buffer(cat({plu_entry(1), plu_entry(2)})));
    ASSERT_EQ(run(cmd::set_plu_block_data), 0);
    EXPECT_EQ(count_of(op_msg_block), 0u);
    EXPECT_EQ(data_of(op_plu_block).size(), 1u);

    // A UTF-8 line block cut by one byte no longer ends on a whole entry.
    append_lines(1, 100);
    auto& block = static_cast<param_bytearray*>(dev_access::inputs(*dev).at(param::MessageBlock).get())->value;
    block.pop_back();
    set_int(param::StringNumber, 2);
    EXPECT_EQ(run(cmd::set_message_data_utf8), -104);
    EXPECT_EQ(count_of(op_msg_utf8), 0u);
}

TEST_F(RecordBlocksTest, BlockPastWhatAU16CanCountIsRefused) {
    start_scales(1);
    // A UTF-8 line entry is 5 bytes and the text: 65,530 bytes of text fill a block of 65,535.
    set_message_line();
    set_bytes(param::MessageString, byte_buffer(65531, std::byte{'a'}));
    EXPECT_EQ(run(cmd::set_message_data_utf8), -104);
    EXPECT_EQ(count_of(op_msg_utf8), 0u);

    set_message_line();
    set_bytes(param::MessageString, byte_buffer(65530, std::byte{'a'}));
    ASSERT_EQ(run(cmd::set_message_data_utf8), 0);
    const auto sent = data_of(op_msg_utf8);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 65535u);

    // The same bound holds when the block grows over several appends.
    set_message_line();
    set_bytes(param::MessageString, byte_buffer(40000, std::byte{'b'}));
    ASSERT_EQ(run(cmd::add_message_to_block_utf8), 0);
    set_int(param::StringNumber, 3);
    EXPECT_EQ(run(cmd::add_message_to_block_utf8), -104);
    EXPECT_EQ(block_size(param::MessageBlock), 40005u);
}

TEST_F(RecordBlocksTest, GroupModeSendsTheBlockToEveryScale) {
    start_scales(2, transport::udp);
    append_plus(1, 2);
    ASSERT_EQ(run(cmd::set_plu_block_data), 0);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(data_of(op_plu_block, i).at(0), cat({{2}, plu_entry(1), plu_entry(2)})) << i;
}

TEST_F(RecordBlocksTest, KeptOpenConnectionCarriesTheBlock) {
    open_scales(1, transport::kept_open);
    append_plus(10, 13);
    ASSERT_EQ(run(cmd::set_plu_block_data), 0);
    EXPECT_EQ(data_of(op_plu_block).at(0).at(0), 4);
    EXPECT_TRUE(scale(0).with_state([](emu::scale_state& s) { return s.find_plu(13, false, true) != nullptr; }));
}
