// Shop address, the multi-line shop name, message tags, currency and label rotation: values passed
// through to the scale and back, whole.

#include "labels/shop_layout_support.h"

using namespace shop_layout_test;
using fixture::transport;

namespace {

// A counted byte run kept by the scale.
struct run_command {
    // The name builds the trace and the 'set_…'/'get_…' start lines the log must show.
    const char* name;
    CommandType set, get;
    ParamType p;
    bytes set_op, get_op;
    // Member of the emulated shop state where the scale keeps the run, read as s.shop.*kept to
    // check the write.
    bytes emu::shop_state::*kept;
};
const run_command run_commands[] = {
    {"shop_address", cmd::set_shop_address, cmd::get_shop_address, 214, {0xFF, 0x20}, {0xFF, 0x21}, &emu::shop_state::address},
    {"shop_name_multi_strings", cmd::set_shop_name_multi_strings, cmd::get_shop_name_multi_strings, 181, {0xFF, 0x44}, {0xFF, 0x45}, &emu::shop_state::name_lines},
    {"json_message_tags", cmd::set_json_message_tags, cmd::get_json_message_tags, 340, {0xFF, 0x61}, {0xFF, 0x60}, &emu::shop_state::message_tags},
};

// One byte kept by the scale.
struct byte_command {
    const char* name;
    CommandType set, get;
    ParamType p;
    bytes set_op, get_op;
    // Member holding the single byte the scale keeps for this value.
    std::uint8_t emu::shop_state::*kept;
};
const byte_command byte_commands[] = {
    {"currency", cmd::set_currency, cmd::get_currency, 299, {0xFF, 0x02}, {0xFF, 0x01}, &emu::shop_state::currency},
    {"label_rotate_value", cmd::set_label_rotate_value, cmd::get_label_rotate_value, 321, {0xFF, 0x55}, {0xFF, 0x54}, &emu::shop_state::rotate},
};

}  // namespace

class ShopValuesTest : public fixture_base {};

// For each command and text, the write sends the run behind its two-byte count and the scale keeps
// it byte for byte; the read sends an empty request and returns the same bytes, zero bytes and the
// empty run included.
TEST_F(ShopValuesTest, ByteRunsTravelUnchangedBehindTheirCount) {
    // Texts pass through as given: UTF-8 Cyrillic, a JSON text, a zero byte inside.
    const bytes texts[] = {ascii("ул. Ленина, 1\nМосква"), ascii("{\"tags\":[\"a\",\"b\"]}"), bytes{0x41, 0x00, 0x42}, bytes{}};
    open_scales(1);
    for (const auto& c : run_commands) {
        for (const bytes& text : texts) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(text.size()));
            scale().clear_frames();
            set_bytes(c.p, to_buffer(text));
            mark_log();
            ASSERT_EQ(run(c.set), 0);
            EXPECT_TRUE(contains(log_since_mark(), "'set_" + std::string(c.name) + "' start"));
            ASSERT_EQ(data_of(c.set_op).size(), 1u);
            EXPECT_EQ(data_of(c.set_op)[0], counted(text));
            EXPECT_EQ(scale().with_state([&](emu::scale_state& s) { return s.shop.*c.kept; }), text);

            ASSERT_EQ(run(c.get), 0);
            EXPECT_TRUE(contains(log_since_mark(), "'get_" + std::string(c.name) + "' start"));
            EXPECT_TRUE(data_of(c.get_op).at(0).empty());
            EXPECT_EQ(out_bytes(c.p), to_buffer(text));
        }
    }
}

// An empty address goes out as its two count bytes, both zero, and nothing after them.
TEST_F(ShopValuesTest, EmptyRunIsSentAsAZeroCount) {
    open_scales(1, transport::udp);
    set_bytes(214, {});
    ASSERT_EQ(run(cmd::set_shop_address), 0);
    EXPECT_EQ(data_of({0xFF, 0x20}).at(0), (bytes{0x00, 0x00}));
}

// The setters take an int and send only its low byte: 300 is 0x12C and goes out as 0x2C, -1 goes
// out as 0xFF; the getter returns the sent byte, not the value given.
TEST_F(ShopValuesTest, ByteValuesAreSentAsTheirLowByte) {
    struct value_case {
        int given;
        std::uint8_t sent;
    };
    const value_case values[] = {{0, 0x00}, {7, 0x07}, {255, 0xFF}, {300, 0x2C}, {-1, 0xFF}};
    open_scales(1, transport::kept_open);
    for (const auto& c : byte_commands) {
        for (const auto& v : values) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(v.given));
            scale().clear_frames();
            set_int(c.p, v.given);
            ASSERT_EQ(run(c.set), 0);
            EXPECT_EQ(data_of(c.set_op).at(0), bytes{v.sent});
            ASSERT_EQ(run(c.get), 0);
            EXPECT_TRUE(data_of(c.get_op).at(0).empty());
            EXPECT_EQ(out_int(c.p), v.sent);
        }
    }
}

// Runs want bytes and byte values want an int: an absent value gives -7, one of the wrong kind -8,
// and no frame is sent.
TEST_F(ShopValuesTest, MissingOrWrongKindValueSendsNothing) {
    open_scales(1);
    for (const auto& c : run_commands) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.set), -7);
        set_str(c.p, "text");
        EXPECT_EQ(run(c.set), -8);
        set_int(c.p, 1);
        EXPECT_EQ(run(c.set), -8);
    }
    for (const auto& c : byte_commands) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.set), -7);
        set_bytes(c.p, {std::byte{1}});
        EXPECT_EQ(run(c.set), -8);
    }
    EXPECT_TRUE(scale().frames().empty());
}

// The count has two bytes, so 65535 is the longest run: it goes out as FF FF plus 65535 bytes,
// 65537 in all, while 65536 is refused with -104.
TEST_F(ShopValuesTest, RunLongerThanItsCountIsRefused) {
    open_scales(1);
    for (const auto& c : run_commands) {
        SCOPED_TRACE(c.name);
        set_bytes(c.p, byte_buffer(65536, std::byte{'a'}));
        EXPECT_EQ(run(c.set), -104);
        set_bytes(c.p, byte_buffer(65535, std::byte{'a'}));
        EXPECT_EQ(run(c.set), 0);
        // Only the accepted write left a frame; the refused one sent nothing.
        const auto sent = data_of(c.set_op);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].size(), 65537u);
        EXPECT_EQ(bytes(sent[0].begin(), sent[0].begin() + 2), (bytes{0xFF, 0xFF}));
    }
}

// Each getter's reply cut to `kept` payload bytes gives -101, no output and the failure line with
// that code.
TEST_F(ShopValuesTest, ShortRepliesGiveNoOutput) {
    struct short_case {
        CommandType get;
        bytes op;
        int kept;  // payload bytes left in the reply
        const char* failure;
    };
    const short_case cases[] = {
        {cmd::get_shop_address, {0xFF, 0x21}, 0, "get_shop_address "},
        {cmd::get_shop_address, {0xFF, 0x21}, 1, "get_shop_address "},
        {cmd::get_shop_address, {0xFF, 0x21}, 5, "get_shop_address "},  // the count announces 4 bytes, 3 came
        {131, {0xFF, 0x45}, 2, "get_shop_name_multi_strings "},
        {cmd::get_json_message_tags, {0xFF, 0x60}, 3, "get_json_message_tags "},
        {cmd::get_currency, {0xFF, 0x01}, 0, "get_currency "},
        {cmd::get_label_rotate_value, {0xFF, 0x54}, 0, "get_label_rotate_value "},
    };
    open_scales(1);
    // Seeds every value so each full reply has payload to truncate.
    scale().with_state([](emu::scale_state& s) {
        s.shop.address = ascii("addr");
        s.shop.name_lines = ascii("name");
        s.shop.message_tags = ascii("{}");
        s.shop.currency = 3;
        s.shop.rotate = 1;
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure + std::string(" kept ") + std::to_string(c.kept));
        expect_failure(c.get, c.op, {emu::fault_kind::truncate_payload, c.kept, 1}, -101, c.failure);
    }
}

// A non-zero status from the scale becomes the command's return value and shows in the failure
// line, for a setter and for a getter alike.
TEST_F(ShopValuesTest, ScaleRefusalIsLoggedAndReturned) {
    open_scales(1);
    set_bytes(181, to_buffer(ascii("one line too many")));
    expect_failure(cmd::set_shop_name_multi_strings, {0xFF, 0x44}, {emu::fault_kind::status, 110, 1}, 110, "set_shop_name_multi_strings ");
    expect_failure(cmd::get_currency, {0xFF, 0x01}, {emu::fault_kind::status, 124, 1}, 124, "get_currency ");
}

// When the scale stays silent over UDP, the command returns -1 and gives no output.
TEST_F(ShopValuesTest, SilentScaleGivesMinusOne) {
    open_scales(1, transport::udp);
    expect_failure(cmd::get_shop_address, {0xFF, 0x21}, {emu::fault_kind::silence, 0, 1}, -1, "get_shop_address ");
}

// In group mode getters return -110 before sending; the five setters reach both scales, so each
// records five frames and keeps the last values written.
TEST_F(ShopValuesTest, GettersAreRefusedInGroupModeAndSettersReachEveryScale) {
    open_scales(2);
    for (const auto& c : run_commands) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.get), -110);
        set_bytes(c.p, to_buffer(ascii("x")));
        EXPECT_EQ(run(c.set), 0);
    }
    for (const auto& c : byte_commands) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.get), -110);
        set_int(c.p, 9);
        EXPECT_EQ(run(c.set), 0);
    }
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(scale(i).frames().size(), 5u);
        scale(i).with_state([](emu::scale_state& s) {
            EXPECT_EQ(s.shop.address, ascii("x"));
            EXPECT_EQ(s.shop.rotate, 9);
        });
    }
}
