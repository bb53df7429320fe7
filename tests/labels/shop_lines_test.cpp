// One numbered line of the shop name or of the user text, in the Windows-1251 form (a fixed-width
// field) and in the UTF-8 form (a u16-counted run).

#include "labels/shop_layout_support.h"

using namespace shop_layout_test;
using fixture::transport;

namespace {

// Parameter ids the line commands read: the line number, and the text parameter of the shop name
// or of the user text; which text one command uses comes from its table row.
constexpr ParamType string_number = 180, shop_name = 181, static_text = 179;

// "Магазин" in Windows-1251.
const bytes magazin = {0xCC, 0xE0, 0xE3, 0xE0, 0xE7, 0xE8, 0xED};

// One row per line command: its number and logged name, the opcode bytes whose frames the emulated
// scale records, whether the text goes as bytes (UTF-8) or as a string, whether it writes, which
// text parameter it uses, and the highest line it accepts, counting from 1.
struct line_command {
    CommandType number;
    const char* name;
    bytes op;
    bool utf8;
    bool write;
    ParamType text;
    int last_line;
};
const line_command line_commands[] = {
    {cmd::get_name_shop, "get_name_shop", {0x94}, false, false, shop_name, 2},
    {cmd::set_name_shop, "set_name_shop", {0x95}, false, true, shop_name, 2},
    {cmd::get_name_shop_utf8, "get_name_shop_utf8", {0xFF, 0x94}, true, false, shop_name, 2},
    {cmd::set_name_shop_utf8, "set_name_shop_utf8", {0xFF, 0x95}, true, true, shop_name, 2},
    {cmd::get_user_text, "get_user_text", {0x99}, false, false, static_text, 5},
    {cmd::set_user_text, "set_user_text", {0x9A}, false, true, static_text, 5},
    {cmd::get_user_text_utf8, "get_user_text_utf8", {0xFF, 0x99}, true, false, static_text, 10},
    {cmd::set_user_text_utf8, "set_user_text_utf8", {0xFF, 0x9A}, true, true, static_text, 10},
};

}  // namespace

class ShopLinesTest : public fixture_base {
protected:
    // Gives the text parameter the kind the command expects: raw bytes for the UTF-8 forms, a
    // string for the Windows-1251 ones; swapping the two is what yields -8 in the parameter test.
    void set_text(const line_command& c, const std::string& utf8) {
        if (c.utf8)
            set_bytes(c.text, fixture::bytes_of(utf8));
        else
            set_str(c.text, utf8);
    }
};

TEST_F(ShopLinesTest, LineNumbersOfEachCommand) {
    open_scales(1);
    for (const auto& c : line_commands) {
        for (int line : {-1, 0, 1, 2, 3, 5, 6, 10, 11, 256}) {
            SCOPED_TRACE(std::string(c.name) + " line " + std::to_string(line));
            // Frames from the previous iteration are dropped so count_of sees at most this run's
            // frame.
            scale().clear_frames();
            set_int(string_number, line);
            if (c.write) set_text(c, "Hi");
            const bool valid = line >= 1 && line <= c.last_line;
            mark_log();
            EXPECT_EQ(run(c.number), valid ? 0 : -104);
            EXPECT_EQ(count_of(c.op), valid ? 1u : 0u);
            if (valid) {
                EXPECT_TRUE(contains(log_since_mark(), "'" + std::string(c.name) + "' start"));
                EXPECT_EQ(data_of(c.op).at(0).at(0), line);
            }
        }
    }
}

// Walks the parameter checks in order: line absent, line of the wrong kind, then for writers text
// absent and text of the wrong kind; no case may reach the scale, which the final frame check
// confirms after all rows.
TEST_F(ShopLinesTest, MissingOrWrongKindParameters) {
    open_scales(1);
    for (const auto& c : line_commands) {
        SCOPED_TRACE(c.name);
        // Only the UTF-8 shop-name read checks presence first, and answers an absent line -104.
        const int absent = c.number == cmd::get_name_shop_utf8 ? -104 : -7;
        if (c.write) set_text(c, "Hi");
        mark_log();
        EXPECT_EQ(run(c.number), absent);
        if (c.number == cmd::get_name_shop_utf8) {
            EXPECT_TRUE(contains(log_since_mark(), "The '180' parameter is missing"));
        }
        // Inputs are set again before each run, since a run leaves none behind; a string "1" is
        // the wrong kind for the line number and gives -8.
        set_str(string_number, "1");
        if (c.write) set_text(c, "Hi");
        EXPECT_EQ(run(c.number), -8);
        if (!c.write) continue;
        // Only the line number is set here, so the writer finds its text absent and answers -7.
        set_int(string_number, 1);
        EXPECT_EQ(run(c.number), -7);
        set_int(string_number, 1);
        // Swaps the kinds on purpose: a string where the UTF-8 form wants bytes, bytes where the
        // Windows-1251 form wants a string.
        if (c.utf8)
            set_str(c.text, "Hi");
        else
            set_bytes(c.text, fixture::bytes_of("Hi"));
        EXPECT_EQ(run(c.number), -8);
    }
    EXPECT_TRUE(scale().frames().empty());
}

// Windows-1251 writes send the line byte, then the text cut or zero-padded to a fixed width: 28
// bytes for the shop name, 30 for the user text. Forty shop-name characters keep only the first 28
// 'a's, and an empty text becomes 28 zero bytes.
TEST_F(ShopLinesTest, Win1251LinesAreFixedWidthFields) {
    struct field_case {
        CommandType number;
        bytes op;
        ParamType text;
        std::string given;
        bytes field;
    };
    const field_case cases[] = {
        {cmd::set_name_shop, {0x95}, shop_name, "Магазин", padded(magazin, 28)},
        {cmd::set_name_shop, {0x95}, shop_name, std::string(28, 'a') + "0123456789ab", bytes(28, 'a')},
        {cmd::set_name_shop, {0x95}, shop_name, "", bytes(28, 0)},
        {cmd::set_user_text, {0x9A}, static_text, "ok", padded(ascii("ok"), 30)},
        {cmd::set_user_text, {0x9A}, static_text, std::string(30, 'z') + "!", bytes(30, 'z')},
        // Past the field width a character is neither sent nor checked.
        {17, {0x9A}, static_text, std::string(30, 'z') + "\n", bytes(30, 'z')},
    };
    open_scales(1, transport::udp);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        scale().clear_frames();
        set_int(string_number, 2);
        set_str(c.text, c.given);
        ASSERT_EQ(run(c.number), 0);
        // The payload is the line number 2 followed by the fixed-width field.
        EXPECT_EQ(data_of(c.op).at(0), cat({{2}, c.field}));
    }
}

// A newline is refused by the Windows-1251 form: the command returns -1000 and sends no frame.
TEST_F(ShopLinesTest, CharacterOutsideTheCodePageSendsNothing) {
    open_scales(1);
    set_int(string_number, 1);
    set_str(static_text, "two\nlines");
    EXPECT_EQ(run(cmd::set_user_text), -1000);
    EXPECT_TRUE(scale().frames().empty());

    // The UTF-8 form takes the same text as it is.
    set_int(string_number, 1);
    set_bytes(static_text, fixture::bytes_of("two\nlines"));
    ASSERT_EQ(run(cmd::set_user_text_utf8), 0);
    EXPECT_EQ(data_of({0xFF, 0x9A}).at(0), cat({{1}, counted(ascii("two\nlines"))}));
}

TEST_F(ShopLinesTest, Utf8LinesCarryTheirByteCount) {
    open_scales(1, transport::kept_open);
    set_int(string_number, 2);
    set_bytes(shop_name, fixture::bytes_of("ABCDE"));
    ASSERT_EQ(run(cmd::set_name_shop_utf8), 0);
    EXPECT_EQ(data_of({0xFF, 0x95}).at(0), (bytes{0x02, 0x05, 0x00, 'A', 'B', 'C', 'D', 'E'}));

    set_int(string_number, 10);
    set_bytes(static_text, fixture::bytes_of("Текст"));
    ASSERT_EQ(run(cmd::set_user_text_utf8), 0);
    EXPECT_EQ(data_of({0xFF, 0x9A}).at(0), cat({{10}, counted(ascii("Текст"))}));

    set_int(string_number, 1);
    // 65536 bytes do not fit a two-byte count, so the write is refused with -104.
    set_bytes(static_text, byte_buffer(65536, std::byte{'x'}));
    EXPECT_EQ(run(cmd::set_user_text_utf8), -104);
    EXPECT_EQ(count_of({0xFF, 0x9A}), 1u);
}

// Seeds the scale's stores, keyed by line and by UTF-8 form, then reads each back; the request
// carries only the line byte, and a Windows-1251 field returns with its zero bytes dropped, so a
// padded "No", 0, "1" reads as "No1".
TEST_F(ShopLinesTest, LinesAreReadBack) {
    open_scales(1);
    scale().with_state([](emu::scale_state& s) {
        s.shop.shop_name[{1, false}] = padded(magazin, 28);
        s.shop.shop_name[{2, false}] = padded(cat({ascii("No"), {0}, ascii("1")}), 28);
        s.shop.user_text[{5, false}] = padded(ascii("Static 5"), 30);
        s.shop.shop_name[{2, true}] = ascii("Магазин №2");
        s.shop.user_text[{10, true}] = {};
    });
    struct read_case {
        CommandType number;
        int line;
        bytes op;
        ParamType out;
        std::string text;
        bool utf8;
    };
    const read_case cases[] = {
        {cmd::get_name_shop, 1, {0x94}, shop_name, "Магазин", false},
        {cmd::get_name_shop, 2, {0x94}, shop_name, "No1", false},  // zero bytes are left out
        {16, 5, {0x99}, static_text, "Static 5", false},
        {cmd::get_name_shop_utf8, 2, {0xFF, 0x94}, shop_name, "Магазин №2", true},
        {cmd::get_user_text_utf8, 10, {0xFF, 0x99}, static_text, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        scale().clear_frames();
        set_int(string_number, c.line);
        ASSERT_EQ(run(c.number), 0);
        EXPECT_EQ(data_of(c.op).at(0), bytes{static_cast<std::uint8_t>(c.line)});
        if (c.utf8)
            EXPECT_EQ(out_bytes(c.out), fixture::bytes_of(c.text));
        else
            EXPECT_EQ(out_str(c.out), c.text);
    }
}

// A text written to a line and read from it again comes back unchanged in both forms.
TEST_F(ShopLinesTest, WrittenLinesReadBackTheSame) {
    open_scales(1);
    set_int(string_number, 2);
    set_str(shop_name, "Магазин у дома");
    ASSERT_EQ(run(cmd::set_name_shop), 0);
    set_int(string_number, 2);
    ASSERT_EQ(run(cmd::get_name_shop), 0);
    EXPECT_EQ(out_str(shop_name), "Магазин у дома");

    set_int(string_number, 7);
    set_bytes(static_text, fixture::bytes_of("Срок годности: 5 дней"));
    ASSERT_EQ(run(cmd::set_user_text_utf8), 0);
    set_int(string_number, 7);
    ASSERT_EQ(run(cmd::get_user_text_utf8), 0);
    EXPECT_EQ(out_bytes(static_text), fixture::bytes_of("Срок годности: 5 дней"));
}

// A UTF-8 reply cut to 0, 1 or 5 payload bytes gives -101 and no output; a status of 124 from the
// scale is returned as the command's code.
TEST_F(ShopLinesTest, ShortOrFailedRepliesGiveNoOutput) {
    open_scales(1);
    scale().with_state([](emu::scale_state& s) { s.shop.shop_name[{1, true}] = ascii("abcdef"); });
    for (int kept : {0, 1, 5}) {
        SCOPED_TRACE(kept);
        set_int(string_number, 1);
        expect_failure(cmd::get_name_shop_utf8, {0xFF, 0x94}, {emu::fault_kind::truncate_payload, kept, 1}, -101, "get_name_shop_utf8 ");
    }
    set_int(string_number, 1);
    expect_failure(cmd::get_user_text, {0x99}, {emu::fault_kind::status, 124, 1}, 124, "get_user_text ");
}

// With two scales open, reads return -110 and send nothing, while each write reaches both scales.
TEST_F(ShopLinesTest, ReadsAreRefusedInGroupModeAndWritesReachEveryScale) {
    open_scales(2);
    for (const auto& c : line_commands) {
        SCOPED_TRACE(c.name);
        set_int(string_number, 1);
        if (c.write) set_text(c, "Hi");
        EXPECT_EQ(run(c.number), c.write ? 0 : -110);
    }
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(scale(i).frames().size(), 4u);
        EXPECT_EQ(scale(i).with_state([](emu::scale_state& s) { return s.shop.shop_name.at({1, false}); }),
                  padded(ascii("Hi"), 28));
    }
}
