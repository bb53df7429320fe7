// The legacy label layout blocks of a label format: positions, extended positions, fonts, alignments
// and the DataMatrix placement, each one byte per parameter.

#include <numeric>

#include "labels/shop_layout_support.h"

using namespace shop_layout_test;
using fixture::transport;

namespace {

// reserved is the parameter number whose single value fills the extended block's three reserved
// bytes. In the number tables it marks those slots.
constexpr ParamType label_format = 51, reserved = -2;

// The parameter numbers of each block in request order, written out from the layout tables; entry 0 is
// the label format.
std::vector<ParamType> params_label_numbers() {
    // 55 entries, the format byte followed by 54 position bytes, so the request data is 55 bytes
    // long.
    std::vector<ParamType> v(55);
    std::iota(v.begin(), v.end(), 51);  // 51 LabelFormat, 52 LabelLength ... 105 SumCountYPos
    return v;
}
// 1 + 31 + 9 = 41 entries. The three reserved slots sit at request offsets 32 to 34.
std::vector<ParamType> params_label_ex_numbers() {
    std::vector<ParamType> v = {51};
    for (ParamType p = 106; p <= 136; ++p) v.push_back(p);  // Picture3XPos ... BCTestLine
    v.insert(v.end(), {-2, -2, -2, 257, 258, 259, 260, 308, 309});
    return v;
}
// 1 + 34 + 3 = 38 entries. FontPacker (310) comes last, at request offset 37.
std::vector<ParamType> fonts_numbers() {
    std::vector<ParamType> v = {51};
    for (ParamType p = 144; p <= 177; ++p) v.push_back(p);  // FontGoodsName ... FontStaticText5
    v.insert(v.end(), {261, 262, 310});
    return v;
}
// 1 + 31 + 6 = 38 entries. 303 is inserted out of numeric order, before 253.
std::vector<ParamType> align_numbers() {
    std::vector<ParamType> v = {51};
    for (ParamType p = 222; p <= 252; ++p) v.push_back(p);  // AlignGoodsName ... AlignStaticText2
    v.insert(v.end(), {303, 253, 254, 255, 256, 311});      // AlignStaticText3 is 303
    return v;
}
std::vector<ParamType> datamatrix_numbers() { return {51, 272, 273, 274, 275}; }

// Describes one layout block: its commands and opcodes, the state key the scale stores it under,
// and the parameter order of its request. It also gives a format that both the read and the write
// accept, the bound for sample values, and the log prefix of each direction's failure.
struct block_command {
    const char* name;
    CommandType get, set;
    bytes get_op, set_op;
    emu::layout_block kept;
    std::vector<ParamType> numbers;
    int format;      // a format both directions take
    int value_mod;   // values stay below this (fonts and alignments: 0 to 6)
    const char* get_failure;
    const char* set_failure;
};

// The static is built on first use, so every test shares one table. Other tests address rows by
// index: 0 for positions, 1 for extended.
const std::vector<block_command>& blocks() {
    static const std::vector<block_command> v = {
        {"params_label", cmd::get_params_label, cmd::set_params_label, {0xA0}, {0xA1}, emu::layout_block::params, params_label_numbers(), 3, 256,
         "'get_params_label' error=", "'set_params_label' error="},
        {"params_label_ex", cmd::get_params_label_ex, cmd::set_params_label_ex, {0xA2}, {0xA3}, emu::layout_block::params_ex, params_label_ex_numbers(), 0, 256,
         "get_params_label_ex ", "set_params_label_ex "},
        {"fonts_items", cmd::get_fonts_items, cmd::set_fonts_items, {0xA4}, {0xA5}, emu::layout_block::fonts, fonts_numbers(), 12, 7, "get_fonts_items ",
         "set_fonts_items "},
        {"align_params_label", cmd::get_align_params_label, cmd::set_align_params_label, {0xB4}, {0xB5}, emu::layout_block::align, align_numbers(), 14, 7,
         "get_align_params_label ", "set_align_params_label "},
        {"datamatrix_param", cmd::get_datamatrix_param, cmd::set_datamatrix_param, {0xFF, 0x0D}, {0xFF, 0x0E}, emu::layout_block::datamatrix, datamatrix_numbers(),
         10, 256, "'get_datamatrix_param' error=", "'set_datamatrix_param' error="},
    };
    return v;
}

// Distinct bytes for a block kept by the scale; the three reserved bytes of the extended block alike.
bytes sample_block(const block_command& b) {
    bytes v;
    for (std::size_t i = 1; i < b.numbers.size(); ++i)
        v.push_back(b.numbers[i] == reserved ? 0x5A : static_cast<std::uint8_t>((i * 37 + 11) % b.value_mod));
    return v;
}

}  // namespace

class LayoutBlocksTest : public fixture_base {
protected:
    // Stores the block directly in the emulator under its kind and format, as if the scale already
    // held it.
    void keep(const block_command& b, std::uint8_t format, const bytes& block) {
        scale().with_state([&](emu::scale_state& s) { s.layouts.blocks[{b.kept, format}] = block; });
    }
    // Every parameter of a block set to a valid value; returns the bytes expected after the format.
    bytes set_block(const block_command& b) {
        bytes expected = sample_block(b);
        set_int(label_format, b.format);
        for (std::size_t i = 1; i < b.numbers.size(); ++i)
            if (b.numbers[i] != reserved) set_int(b.numbers[i], expected[i - 1]);
        if (b.kept == emu::layout_block::params_ex) set_int(reserved, 0x5A);
        return expected;
    }
};

// A write sends the format byte followed by the block bytes in table order, one byte per entry.
TEST_F(LayoutBlocksTest, WritesFollowTheTableOrder) {
    open_scales(1);
    for (const auto& b : blocks()) {
        SCOPED_TRACE(b.name);
        const bytes expected = set_block(b);
        mark_log();
        ASSERT_EQ(run(b.set), 0);
        EXPECT_TRUE(contains(log_since_mark(), "'set_" + std::string(b.name) + "' start"));
        const auto sent = data_of(b.set_op);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].size(), b.numbers.size());
        EXPECT_EQ(sent[0], cat({{static_cast<std::uint8_t>(b.format)}, expected}));
    }
}

TEST_F(LayoutBlocksTest, ReadsStoreEachByteUnderItsParameter) {
    open_scales(1);
    for (const auto& b : blocks()) {
        SCOPED_TRACE(b.name);
        const bytes kept = sample_block(b);
        keep(b, 3, kept);
        set_int(label_format, 3);
        mark_log();
        ASSERT_EQ(run(b.get), 0);
        EXPECT_TRUE(contains(log_since_mark(), "'get_" + std::string(b.name) + "' start"));
        EXPECT_EQ(data_of(b.get_op).at(0), bytes{3});
        std::size_t named = 0;
        for (std::size_t i = 1; i < b.numbers.size(); ++i) {
            if (b.numbers[i] == reserved) continue;
            ++named;
            EXPECT_EQ(out_int(b.numbers[i]), kept[i - 1]) << "parameter " << b.numbers[i];
        }
        // The extended block adds one output for its reserved bytes, on top of the named
        // parameters.
        EXPECT_EQ(outputs(), named + (b.kept == emu::layout_block::params_ex ? 1 : 0));
    }
}

TEST_F(LayoutBlocksTest, ExtendedReadKeepsTheLastReservedByte) {
    open_scales(1);
    const auto& ex = blocks()[1];
    bytes kept = sample_block(ex);
    // These are kept indices 31 to 33, one below their request offsets, because the format byte
    // comes first.
    kept[31] = 0x01, kept[32] = 0x02, kept[33] = 0x03;  // request offsets 32 to 34
    keep(ex, 4, kept);
    set_int(label_format, 4);
    ASSERT_EQ(run(cmd::get_params_label_ex), 0);
    EXPECT_EQ(outputs(), 38u);  // 37 named values and the reserved one
    // Of the three reserved bytes, only the last one (3) is returned as the reserved output.
    EXPECT_EQ(out_int(reserved), 3);
    EXPECT_EQ(out_int(136), kept[30]);  // BCTestLine
    EXPECT_EQ(out_int(257), kept[34]);  // InscrLabelNumberXPos
}

// What a caller reads and writes back unchanged reaches the scale byte for byte.
TEST_F(LayoutBlocksTest, EveryBlockRoundTrips) {
    for (transport t : {transport::tcp, transport::udp, transport::kept_open}) {
        open_scales(1, t);
        for (const auto& b : blocks()) {
            SCOPED_TRACE(std::string(b.name) + " over " + std::to_string(static_cast<int>(t)));
            const bytes kept = sample_block(b);
            keep(b, static_cast<std::uint8_t>(b.format), kept);
            set_int(label_format, b.format);
            ASSERT_EQ(run(b.get), 0);
            set_int(label_format, b.format);
            // Every entry is copied, reserved ones included. The single reserved output 0x5A
            // refills all three slots with 0x5A, which matches the kept block.
            for (std::size_t i = 1; i < b.numbers.size(); ++i) set_int(b.numbers[i], out_int(b.numbers[i]));
            ASSERT_EQ(run(b.set), 0);
            const auto sent = data_of(b.set_op);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], cat({{static_cast<std::uint8_t>(b.format)}, kept}));
            EXPECT_EQ(scale().with_state([&](emu::scale_state& s) { return s.layouts.block(b.kept, static_cast<std::uint8_t>(b.format)); }),
                      kept);
        }
        dev = std::make_unique<device>();
        emulator.reset();
    }
}

TEST_F(LayoutBlocksTest, ReservedSlotsAreZeroUnlessGiven) {
    open_scales(1);
    // `n` bytes from request offset `at` of the k-th extended block sent.
    auto slots = [this](std::size_t k, std::size_t at, std::size_t n) {
        const bytes sent = data_of({0xA3}).at(k);
        return bytes(sent.begin() + static_cast<std::ptrdiff_t>(at), sent.begin() + static_cast<std::ptrdiff_t>(at + n));
    };
    const auto& ex = blocks()[1];
    set_block(ex);
    set_int(136, 9);  // BCTestLine, the byte before the slots
    // Without the reserved input, all three slots are sent as zero.
    erase_input(reserved);
    ASSERT_EQ(run(cmd::set_params_label_ex), 0);
    EXPECT_EQ(slots(0, 31, 4), (bytes{9, 0, 0, 0}));

    set_block(ex);
    set_int(reserved, 5);
    ASSERT_EQ(run(cmd::set_params_label_ex), 0);
    EXPECT_EQ(slots(1, 32, 3), (bytes{5, 5, 5}));

    // A reserved value of another kind does not stop the command either.
    set_block(ex);
    // A text value is not refused here. It is sent as zeros and the command still answers 0.
    set_str(reserved, "x");
    ASSERT_EQ(run(cmd::set_params_label_ex), 0);
    EXPECT_EQ(slots(2, 32, 3), (bytes{0, 0, 0}));
}

TEST_F(LayoutBlocksTest, WriteChecks) {
    struct write_case {
        const char* what;
        std::size_t block;
        ParamType p;
        int value;  // used unless `erase`
        bool erase;
        int result;
        int sent_at;  // request offset to check when sent, or -1
        std::uint8_t sent;
    };
    // 300 goes out as 300 - 256 = 44 = 0x2C, and -1 as 0xFF. Format 270 is sent as 14 because it
    // is not range-checked in the position block. Fonts accept formats 10 to 14 and values 0 to 6.
    // The DataMatrix XPos 260 becomes 0x04.
    const write_case cases[] = {
        {"positions: LabelLength missing", 0, 52, 0, true, -7, -1, 0},
        {"positions: GoodsNameXPos 300", 0, 53, 300, false, 0, 2, 0x2C},
        {"positions: negative value", 0, 105, -1, false, 0, 54, 0xFF},
        {"positions: format not checked", 0, 51, 14 + 256, false, 0, 0, 14},
        {"extended: PackerNameYPos missing", 1, 309, 0, true, -7, -1, 0},
        {"fonts: format 9", 2, 51, 9, false, -104, -1, 0},
        {"fonts: format 10", 2, 51, 10, false, 0, 0, 10},
        {"fonts: format 14", 2, 51, 14, false, 0, 0, 14},
        {"fonts: format 15", 2, 51, 15, false, -104, -1, 0},
        {"fonts: format negative", 2, 51, -1, false, -104, -1, 0},
        {"fonts: font 6", 2, 310, 6, false, 0, 37, 6},
        {"fonts: font 7", 2, 144, 7, false, -104, -1, 0},
        {"fonts: negative font", 2, 177, -1, false, -104, -1, 0},
        {"fonts: FontPacker missing", 2, 310, 0, true, -7, -1, 0},
        {"alignments: AlignStaticText3 missing", 3, 303, 0, true, -7, -1, 0},
        {"alignments: alignment 7", 3, 256, 7, false, -104, -1, 0},
        {"datamatrix: width missing", 4, 274, 0, true, -7, -1, 0},
        {"datamatrix: XPos 260", 4, 272, 260, false, 0, 1, 0x04},
        {"datamatrix: format 15", 4, 51, 15, false, -104, -1, 0},
        {"datamatrix: format 0", 4, 51, 0, false, 0, 0, 0},
    };
    open_scales(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto& b = blocks()[c.block];
        scale().clear_frames();
        set_block(b);
        if (c.erase)
            erase_input(c.p);
        else
            set_int(c.p, c.value);
        EXPECT_EQ(run(b.set), c.result);
        const auto sent = data_of(b.set_op);
        // Only a command answering 0 sends its block. Every refusal leaves the scale untouched.
        ASSERT_EQ(sent.size(), c.result == 0 ? 1u : 0u);
        if (c.sent_at >= 0) {
            EXPECT_EQ(sent[0].at(static_cast<std::size_t>(c.sent_at)), c.sent);
        }
    }
    // A wrong kind is -8 in any block.
    for (const auto& b : blocks()) {
        SCOPED_TRACE(b.name);
        set_block(b);
        // A text value in the last parameter of each block gives -8.
        set_str(b.numbers.back(), "1");
        EXPECT_EQ(run(b.set), -8);
    }
}

// The position block's format goes out as given; the scale itself refuses one it does not have.
TEST_F(LayoutBlocksTest, UncheckedFormatIsLeftToTheScale) {
    open_scales(1);
    set_block(blocks()[0]);
    set_int(label_format, 20);
    mark_log();
    // 124 is the scale's own status, returned and logged in this command's "error=" form.
    EXPECT_EQ(run(cmd::set_params_label), 124);
    EXPECT_EQ(data_of({0xA1}).at(0).at(0), 20);
    EXPECT_TRUE(contains(log_since_mark(), "'set_params_label' error=124"));
}

TEST_F(LayoutBlocksTest, ReadFormatChecks) {
    open_scales(1);
    for (const auto& b : blocks()) {
        SCOPED_TRACE(b.name);
        // Every block refuses formats -1, 15 and 256 when reading, yet accepts 0.
        for (int format : {-1, 15, 256}) {
            set_int(label_format, format);
            EXPECT_EQ(run(b.get), -104);
        }
        set_int(label_format, 0);
        EXPECT_EQ(run(b.get), 0);
        set_str(label_format, "3");
        EXPECT_EQ(run(b.get), -8);
        // Only the position read checks presence first and answers an absent format -104.
        mark_log();
        // Command 6 is the first row's read.
        EXPECT_EQ(run(b.get), b.get == 6 ? -104 : -7);
        if (b.get == 6) {
            EXPECT_TRUE(contains(log_since_mark(), "The '51' parameter is missing"));
            EXPECT_TRUE(contains(log_since_mark(), "'get_params_label' invalid parameter 'LabelFormat'"));
        }
        // Exactly one request per block is sent: the format-0 read. Opcodes differ between blocks,
        // so frames from other blocks do not count.
        EXPECT_EQ(count_of(b.get_op), 1u);
    }
}

TEST_F(LayoutBlocksTest, ShortRepliesGiveNoOutput) {
    open_scales(1);
    for (const auto& b : blocks()) {
        SCOPED_TRACE(b.name);
        keep(b, 1, sample_block(b));
        // The reply is cut to 0 bytes, then to one byte short of the full block. For DataMatrix
        // that is 3 of 4 bytes.
        for (int kept : {0, static_cast<int>(b.numbers.size()) - 2}) {
            set_int(label_format, 1);
            expect_failure(b.get, b.get_op, {emu::fault_kind::truncate_payload, kept, 1}, -101, b.get_failure);
        }
    }
}

TEST_F(LayoutBlocksTest, FailuresAreLoggedInEachCommandsForm) {
    open_scales(1);
    for (const auto& b : blocks()) {
        SCOPED_TRACE(b.name);
        set_int(label_format, 1);
        // Each failure is logged with the prefix recorded for its block and direction.
        expect_failure(b.get, b.get_op, {emu::fault_kind::status, 124, 1}, 124, b.get_failure);
        set_block(b);
        expect_failure(b.set, b.set_op, {emu::fault_kind::status, 124, 1}, 124, b.set_failure);
    }
}

TEST_F(LayoutBlocksTest, AvailableFontsComeAsOneByte) {
    open_scales(1);
    scale().with_state([](emu::scale_state& s) { s.layouts.available_fonts = 0x15; });
    mark_log();
    ASSERT_EQ(run(cmd::get_available_fonts), 0);
    EXPECT_TRUE(contains(log_since_mark(), "'get_available_fonts' start"));
    EXPECT_TRUE(data_of({0xA6}).at(0).empty());
    // The one reply byte 0x15 is returned unchanged as the byte output of parameter 178.
    EXPECT_EQ(out_bytes(178), fixture::bytes_of({0x15}));

    expect_failure(cmd::get_available_fonts, {0xA6}, {emu::fault_kind::truncate_payload, 0, 1}, -101, "get_available_fonts ");
}

// In group mode, reads answer -110 before sending, while writes go to both scales and each one
// stores the block.
TEST_F(LayoutBlocksTest, ReadsAreRefusedInGroupModeAndWritesReachEveryScale) {
    open_scales(2);
    EXPECT_EQ(run(cmd::get_available_fonts), -110);
    for (const auto& b : blocks()) {
        SCOPED_TRACE(b.name);
        set_int(label_format, b.format);
        EXPECT_EQ(run(b.get), -110);
        const bytes expected = set_block(b);
        EXPECT_EQ(run(b.set), 0);
        for (std::size_t i = 0; i < 2; ++i)
            EXPECT_EQ(scale(i).with_state([&](emu::scale_state& s) { return s.layouts.block(b.kept, static_cast<std::uint8_t>(b.format)); }),
                      expected);
    }
}
