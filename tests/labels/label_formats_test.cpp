// Default label formats per kind, printing, pictures in packs and the scale number: frames on the wire,
// range checks, replies read from the scale's state, short replies and group mode.

#include <functional>
#include <numeric>

#include "labels/labels_fixture.h"

using labels_fixture::contains;

namespace {

// The password that every request frame in these tests is expected to carry after the opcode.
const emu::bytes& pw = fixture::pw_1234;

// One row per default-format kind: the commands that read and write it, their opcodes on the wire,
// and a pointer to the member of the emulator's label state where the scale keeps the value.
struct format_kind {
    const char* name;
    CommandType get, set;
    emu::bytes get_op, set_op;
    std::uint8_t emu::labels_state::*kept;
};

// Only the plain label uses one-byte opcodes (0x70/0x71); the other three kinds use two-byte
// opcodes that start with 0xFF, which moves their reply byte one place later.
const format_kind kinds[] = {
    {"label", cmd::get_default_format_label, cmd::set_default_format_label, {0x70}, {0x71}, &emu::labels_state::format_label},
    {"total label", cmd::get_default_format_total_label, cmd::set_default_format_total_label, {0xFF, 0x37}, {0xFF, 0x38}, &emu::labels_state::format_total_label},
    {"cart total label", cmd::get_default_format_cart_total_label, cmd::set_default_format_cart_total_label, {0xFF, 0x46}, {0xFF, 0x47}, &emu::labels_state::format_cart_total_label},
    {"cart label", cmd::get_default_format_cart_label, cmd::set_default_format_cart_label, {0xFF, 0x48}, {0xFF, 0x49}, &emu::labels_state::format_cart_label},
};

// The whole request frame: STX, LEN, opcode, password, data.
emu::bytes request(const emu::bytes& opcode, const emu::bytes& data) { return fixture::frame(opcode, fixture::with_pw(data)); }

// Bytes i * 7 + 1 wrapped to a byte, so a byte that lands out of place shows up. For example, i =
// 0 gives 1, i = 1 gives 8, and i = 37 gives 260, which wraps to 4.
byte_buffer pattern(std::size_t n) {
    byte_buffer b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::byte>(i * 7 + 1);
    return b;
}

}  // namespace

// Each test starts with one emulated scale whose received frames have been cleared, so frame
// counts start at zero.
class LabelFormatsTest : public labels_fixture::test {
protected:
    void SetUp() override {
        labels_fixture::test::SetUp();
        open_scales(1);
    }
    // Sets the four inputs that load_line_data reads: the line bytes, the width, the height and
    // the picture number.
    void picture(const byte_buffer& lines, int width, int height, int number) {
        set_bytes(param::LineData, lines);
        set_int(param::PictureWidth, width);
        set_int(param::PictureHeight, height);
        set_int(param::PictureNumber, number);
    }
};

// For each kind, a write then a read, range checks, status failures and a short reply, all checked
// against the frames the scale received.
TEST_F(LabelFormatsTest, DefaultFormatPerKind) {
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        // Frames are cleared per kind so that the two-frame check below sees only this kind's
        // requests.
        emulator->at(0).clear_frames();
        mark_log();
        set_int(param::LabelFormat, 250);
        EXPECT_EQ(run(k.set), 0);
        // Every kind logs under the one name set_format_label, so the same log text is checked for
        // all four.
        EXPECT_TRUE(contains(log_since_mark(), "'set_format_label' start"));
        EXPECT_EQ(labels().*k.kept, 250);
        // These values bracket the range: 250 was accepted just above, while 251 and -1 are
        // refused with -104 before anything is sent.
        for (int bad : {251, -1}) {
            set_int(param::LabelFormat, bad);
            EXPECT_EQ(run(k.set), -104);
        }
        // LabelFormat was not set again, and the command answers -7 (absent input), so inputs do
        // not carry over from one run to the next.
        EXPECT_EQ(run(k.set), -7);

        // The one-byte opcode's answer sits one byte earlier than the two-byte opcodes'.
        emulator->at(0).with_state([&](emu::scale_state& s) { s.labels.*k.kept = 42; });
        // The scale's kept value was changed to 42 behind the driver's back, so the output can
        // only have come from the reply.
        mark_log();
        EXPECT_EQ(run(k.get), 0);
        EXPECT_EQ(out_int(param::LabelFormat), 42);
        EXPECT_TRUE(contains(log_since_mark(), "'get_format_label' start"));

        const auto frames = emulator->at(0).frames();
        // Only two frames are present because the refused writes sent nothing. 250 goes out as the
        // single byte 0xFA, and the read carries no data.
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].frame, request(k.set_op, {0xFA}));
        EXPECT_EQ(frames[1].frame, request(k.get_op, {}));

        // The scale answers the next write with status 150. The command returns that status
        // unchanged and logs it with the number.
        emulator->at(0).set_fault(k.set_op, {emu::fault_kind::status, 150, 1});
        set_int(param::LabelFormat, 3);
        mark_log();
        EXPECT_EQ(run(k.set), 150);
        EXPECT_TRUE(contains(log_since_mark(), "set_format_label 150"));
        emulator->at(0).set_fault(k.get_op, {emu::fault_kind::status, 151, 1});
        mark_log();
        EXPECT_EQ(run(k.get), 151);
        EXPECT_TRUE(contains(log_since_mark(), "get_format_label 151"));
        // A reply without the byte: -101 and no output.
        emulator->at(0).set_fault(k.get_op, {emu::fault_kind::truncate_payload, 0, 1});
        // A reply cut to no payload gives -101, and LabelFormat is not written as an output.
        EXPECT_EQ(run(k.get), -101);
        EXPECT_FALSE(has_output(param::LabelFormat));
    }
}

// Each row sets its inputs, runs one print command and expects exactly that one request frame. The
// scale's print records are then checked across all rows.
TEST_F(LabelFormatsTest, PrintRequests) {
    struct row {
        const char* name;
        std::function<void()> inputs;
        CommandType command;
        emu::bytes frame;
    };
    // The file frame's data is the delete-flag byte, a two-byte little-endian path length, then
    // the path bytes. A product frame's data is a kind byte followed by a four-byte little-endian
    // value.
    const row rows[] = {
        {"label", [] {}, cmd::print_label, request({0x44}, {})},
        {"file, delete flag as its low byte",
         [&] {
             // 0x101 is sent as 0x01, so only the low byte of the delete flag reaches the wire.
             set_int(param::DeleteFileAfterPrint, 0x101);
             // The length is 0x0B 0x00 = 11: five bytes for "/lab/", two for the non-ASCII
             // character, and four for ".prn".
             set_bytes(param::FileOnScale, fixture::bytes_of("/lab/а.prn"));
         },
         cmd::print_file, request({0xFF, 0x06}, {0x01, 0x0B, 0x00, '/', 'l', 'a', 'b', '/', 0xD0, 0xB0, '.', 'p', 'r', 'n'})},
        {"file, empty path",
         [&] {
             // An empty path is still sent, as flag 0 and length 0 with no path bytes.
             set_int(param::DeleteFileAfterPrint, 0);
             set_bytes(param::FileOnScale, {});
         },
         cmd::print_file, request({0xFF, 0x06}, {0x00, 0x00, 0x00})},
        {"product by PLU before button",
         [&] {
             // With PLUNumber and ButtonNumber both given, the PLU wins: kind 1 with value 5, and
             // the button is not sent.
             set_int(param::PLUNumber, 5);
             set_int(param::ButtonNumber, 7);
         },
         cmd::print_product_label, request({0xFF, 0x42}, {0x01, 0x05, 0x00, 0x00, 0x00})},
        {"product by item code -1",
         [&] {
             // ItemCode outranks PLUNumber: kind 0, and -1 goes out as four 0xFF bytes.
             set_int(param::ItemCode, -1);
             set_int(param::PLUNumber, 5);
         },
         cmd::print_product_label, request({0xFF, 0x42}, {0x00, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"product by button", [&] { set_int(param::ButtonNumber, 0x01020304); }, cmd::print_product_label,
         request({0xFF, 0x42}, {0x02, 0x04, 0x03, 0x02, 0x01})},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Frames are cleared per row, so each row sees only its own request.
        emulator->at(0).clear_frames();
        r.inputs();
        EXPECT_EQ(run(r.command), 0);
        const auto frames = emulator->at(0).frames();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].frame, r.frame);
    }
    // The scale's records accumulate over all the rows: one label, two file prints and three
    // product prints.
    const auto state = labels();
    EXPECT_EQ(state.labels_printed, 1);
    ASSERT_EQ(state.printed_files.size(), 2u);
    EXPECT_EQ(state.printed_files[0].path, "/lab/а.prn");
    // The scale recorded the flag as 1 from the 0x101 input, matching the low byte on the wire.
    EXPECT_EQ(state.printed_files[0].delete_after, 1);
    ASSERT_EQ(state.product_prints.size(), 3u);
    EXPECT_EQ(state.product_prints[2].kind, 2);
    // The button row went out as 04 03 02 01, and the scale read that back as 0x01020304 with kind
    // 2.
    EXPECT_EQ(state.product_prints[2].value, 0x01020304u);
}

// Nothing is sent for a path with a zero byte, a path its count cannot hold, or no product key.
TEST_F(LabelFormatsTest, PrintRefusals) {
    // Each row sets its inputs and expects a refusal code. The shared frame check after the loop
    // proves that no row reached the scale.
    struct row {
        const char* name;
        std::function<void()> inputs;
        CommandType command;
        int result;
    };
    const row rows[] = {
        {"zero byte inside the path",
         [&] {
             set_int(param::DeleteFileAfterPrint, 0);
             // A zero byte anywhere in the path, in the middle or at the end, is refused with
             // -104.
             set_bytes(param::FileOnScale, fixture::bytes_of({'a', 0, 'b'}));
         },
         cmd::print_file, -104},
        {"zero byte ending the path",
         [&] {
             set_int(param::DeleteFileAfterPrint, 0);
             set_bytes(param::FileOnScale, fixture::bytes_of({'a', 'b', 0}));
         },
         cmd::print_file, -104},
        {"path of 65,536 bytes",
         [&] {
             set_int(param::DeleteFileAfterPrint, 0);
             // 65,536 bytes is one more than the two-byte length field can hold, since its highest
             // value is 65,535.
             set_bytes(param::FileOnScale, byte_buffer(65536, std::byte{'p'}));
         },
         cmd::print_file, -104},
        {"no delete flag", [&] { set_bytes(param::FileOnScale, fixture::bytes_of("a")); }, cmd::print_file, -7},
        {"no path", [&] { set_int(param::DeleteFileAfterPrint, 0); }, cmd::print_file, -7},
        {"no product key", [] {}, cmd::print_product_label, -104},
        {"PLU number as text", [&] { set_str(param::PLUNumber, "5"); }, cmd::print_product_label, -8},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        r.inputs();
        mark_log();
        EXPECT_EQ(run(r.command), r.result);
    }
    // No refused row sent a frame, including the type error -8 and the missing-input -7 cases.
    EXPECT_EQ(frame_count(), 0u);

    // Without any of the three keys each absence is warned of.
    mark_log();
    // No product key is set here because inputs do not carry over. The refusal is -104, not -7.
    EXPECT_EQ(run(cmd::print_product_label), -104);
    const std::string log = log_since_mark();
    // The log must name each of the three parameter numbers as missing, not only the first one
    // checked.
    for (ParamType p : {param::ItemCode, param::PLUNumber, param::ButtonNumber})
        EXPECT_TRUE(contains(log, "The '" + std::to_string(p) + "' parameter is missing")) << p;
}

// Each print command, and set_scale_number, logs a scale status in one of two shapes, either "name
// status" or "'name' error=status". Each row pins the shape for one command.
TEST_F(LabelFormatsTest, PrintFailureLines) {
    struct row {
        std::function<void()> inputs;
        CommandType command;
        emu::bytes opcode;
        std::string line;
    };
    const row rows[] = {
        {[] {}, cmd::print_label, {0x44}, "print_label 150"},
        {[&] {
             set_int(param::DeleteFileAfterPrint, 1);
             set_bytes(param::FileOnScale, fixture::bytes_of("x"));
         },
         cmd::print_file, {0xFF, 0x06}, "'print_file' error=150"},
        {[&] { set_int(param::ItemCode, 1); }, cmd::print_product_label, {0xFF, 0x42}, "print_product_label 150"},
        {[&] { set_int(param::ScalesNumber, 5); }, cmd::set_scale_number, {0x25}, "'set_scale_number' error=150"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        // The fault is armed before the inputs, so the first request of each command receives
        // status 150.
        emulator->at(0).set_fault(r.opcode, {emu::fault_kind::status, 150, 1});
        r.inputs();
        mark_log();
        EXPECT_EQ(run(r.command), 150);
        EXPECT_TRUE(contains(log_since_mark(), r.line));
    }
}

// Packs of 100 bytes numbered from 1, the last padded with zero bytes; the scale puts them back together.
TEST_F(LabelFormatsTest, PicturesGoInPacks) {
    struct row {
        std::size_t size;
        std::size_t packs;
    };
    // Each pack holds 100 bytes. 1 and 100 bytes fit in one pack, 101 needs two, 250 needs three,
    // and 25,500 fills the 255 packs that the one-byte pack number allows.
    const row rows[] = {{1, 1}, {100, 1}, {101, 2}, {250, 3}, {25500, 255}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.size);
        emulator->at(0).clear_frames();
        const byte_buffer lines = pattern(r.size);
        // The width 0x1C8 is given on purpose: only its low byte 0xC8 is sent and stored.
        picture(lines, 0x1C8, 64, 10);
        EXPECT_EQ(run(cmd::load_line_data), 0);
        const auto frames = frames_of({0xC0});
        ASSERT_EQ(frames.size(), r.packs);
        for (std::size_t i = 0; i < r.packs; ++i) {
            const emu::bytes& d = frames[i].data;
            // The size is 2 (STX, LEN) + 1 (opcode) + 4 (password) + 104 data bytes. The data is
            // width, height, picture number and pack number, followed by 100 line bytes.
            ASSERT_EQ(frames[i].frame.size(), 2u + 1 + 4 + 104);
            EXPECT_EQ(frames[i].password, pw);
            // Pack numbers run from 1 up to the pack count, in the order sent.
            EXPECT_EQ((emu::bytes{d[0], d[1], d[2], d[3]}), (emu::bytes{0xC8, 64, 10, static_cast<std::uint8_t>(i + 1)}));
        }
        // For 250 bytes the scale holds 300, because the last pack's final 50 bytes are zero.
        emu::bytes expected = fixture::raw(lines);
        expected.resize(r.packs * 100, 0);
        // at() throws if the scale did not store picture 10, which fails the test.
        const emu::picture stored = labels().pictures.at(10);
        EXPECT_EQ(stored.lines, expected);
        EXPECT_EQ(stored.packs, static_cast<int>(r.packs));
        EXPECT_EQ(stored.width, 0xC8);
    }
}

// Each row stops load_line_data before any pack is sent. Empty line data is the exception: it
// returns 0 at once without checking the picture number.
TEST_F(LabelFormatsTest, PictureChecks) {
    struct row {
        const char* name;
        std::function<void()> inputs;
        int result;
    };
    const row rows[] = {
        {"empty line data, any picture number", [&] { picture({}, 1, 1, 99); }, 0},
        {"picture 11", [&] { picture(pattern(10), 1, 1, 11); }, -104},
        {"picture -1", [&] { picture(pattern(10), 1, 1, -1); }, -104},
        // The 256th pack would be numbered 0 again and overwrite the picture's first lines.
        {"25,501 bytes", [&] { picture(pattern(25501), 1, 1, 0); }, -104},
        {"no line data", [&] { picture(pattern(1), 1, 1, 0); dev_access::inputs(*dev).erase(param::LineData); }, -7},
        {"width as text", [&] { picture(pattern(1), 1, 1, 0); set_str(param::PictureWidth, "1"); }, -8},
        {"no picture number", [&] { picture(pattern(1), 1, 1, 0); dev_access::inputs(*dev).erase(param::PictureNumber); }, -7},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        r.inputs();
        EXPECT_EQ(run(cmd::load_line_data), r.result);
    }
    // No row sent a frame, not even the empty-data row that returned 0.
    EXPECT_EQ(frame_count(), 0u);
}

// A failed pack does not stop the loop, but the failed scale gets no later pack; the last pack's result is returned.
TEST_F(LabelFormatsTest, FailedPackLeavesTheScaleOut) {
    // Only the first pack is answered with status 150. 250 bytes make three packs.
    emulator->at(0).set_fault({0xC0}, {emu::fault_kind::status, 150, 1});
    picture(pattern(250), 8, 8, 2);
    mark_log();
    // -1 is the third pack's result. Packs 2 and 3 are logged with -1 without being sent, as the
    // single frame below shows.
    EXPECT_EQ(run(cmd::load_line_data), -1);
    const std::string log = log_since_mark();
    EXPECT_TRUE(contains(log, "load_ine_data (block 1) 150"));
    EXPECT_TRUE(contains(log, "load_ine_data (block 2) -1"));
    EXPECT_TRUE(contains(log, "load_ine_data (block 3) -1"));
    EXPECT_EQ(frames_of({0xC0}).size(), 1u);
}

// The read returns the size the scale stored for picture 4. The request carries only the picture
// number.
TEST_F(LabelFormatsTest, PictureSize) {
    picture(pattern(300), 200, 48, 4);
    ASSERT_EQ(run(cmd::load_line_data), 0);
    emulator->at(0).clear_frames();
    set_int(param::PictureNumber, 4);
    EXPECT_EQ(run(cmd::get_picture_size), 0);
    EXPECT_EQ(out_int(param::PictureWidth), 200);
    EXPECT_EQ(out_int(param::PictureHeight), 48);
    EXPECT_EQ(emulator->at(0).frames().at(0).frame, request({0xC5}, {0x04}));

    // Picture 10 was never loaded, yet the read still answers 0. Picture 11 is refused before
    // sending.
    set_int(param::PictureNumber, 10);
    EXPECT_EQ(run(cmd::get_picture_size), 0);
    set_int(param::PictureNumber, 11);
    EXPECT_EQ(run(cmd::get_picture_size), -104);
    mark_log();
    // With the number absent, the read answers -104 rather than -7 and logs the missing parameter.
    EXPECT_EQ(run(cmd::get_picture_size), -104);
    EXPECT_TRUE(contains(log_since_mark(), "The '" + std::to_string(param::PictureNumber) + "' parameter is missing"));
    set_str(param::PictureNumber, "4");
    EXPECT_EQ(run(cmd::get_picture_size), -8);
    // Two frames were sent, the reads of pictures 4 and 10. The three refused runs sent nothing.
    EXPECT_EQ(frame_count(), 2u);

    for (int kept : {0, 1}) {
        SCOPED_TRACE(kept);
        // A reply cut to 0 or 1 payload bytes is too short for both width and height, so neither
        // output is written.
        emulator->at(0).set_fault({0xC5}, {emu::fault_kind::truncate_payload, kept, 1});
        set_int(param::PictureNumber, 4);
        mark_log();
        EXPECT_EQ(run(cmd::get_picture_size), -101);
        EXPECT_FALSE(has_output(param::PictureWidth));
        EXPECT_FALSE(has_output(param::PictureHeight));
        EXPECT_TRUE(contains(log_since_mark(), "get_picture_size -101"));
    }
}

// Accepted numbers are sent as one byte after opcode 0x25, and the scale keeps them in its record.
TEST_F(LabelFormatsTest, ScaleNumber) {
    for (int n : {1, 99}) {
        SCOPED_TRACE(n);
        emulator->at(0).clear_frames();
        set_int(param::ScalesNumber, n);
        mark_log();
        EXPECT_EQ(run(cmd::set_scale_number), 0);
        EXPECT_TRUE(contains(log_since_mark(), "'set_scale_number' start"));
        EXPECT_EQ(emulator->at(0).frames().at(0).frame, request({0x25}, {static_cast<std::uint8_t>(n)}));
        EXPECT_EQ(emulator->at(0).with_state([](emu::scale_state& s) { return s.record.scales_number; }), n);
    }
    emulator->at(0).clear_frames();
    // 0, 100 and -1 fall outside the accepted range of 1 to 99 and are refused without a frame.
    for (int bad : {0, 100, -1}) {
        set_int(param::ScalesNumber, bad);
        EXPECT_EQ(run(cmd::set_scale_number), -104);
    }
    EXPECT_EQ(frame_count(), 0u);
}

// Clearing the address list and then opening two scales puts the driver into group mode.
TEST_F(LabelFormatsTest, GroupMode) {
    ASSERT_EQ(run(cmd::clear_ip_list), 0);
    open_scales(2);
    // Each of these command numbers is refused with -110 in group mode. The inputs are set so that
    // the refusal cannot come from a missing input.
    for (CommandType refused : {14, 118, 132, 134, 108, 76}) {
        SCOPED_TRACE(refused);
        set_int(param::PictureNumber, 1);
        set_int(param::DeleteFileAfterPrint, 0);
        set_bytes(param::FileOnScale, fixture::bytes_of("f"));
        EXPECT_EQ(run(refused), -110);
    }
    EXPECT_EQ(frame_count(0) + frame_count(1), 0u);

    set_int(param::LabelFormat, 9);
    EXPECT_EQ(run(cmd::set_default_format_label), 0);
    // 150 bytes give two packs, and both scales store both of them.
    picture(pattern(150), 2, 2, 3);
    EXPECT_EQ(run(cmd::load_line_data), 0);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(labels(i).format_label, 9);
        EXPECT_EQ(labels(i).pictures.at(3).packs, 2);
    }
    // One scale refuses the first pack: it gets no second, the other gets both, and the group answers -111.
    emulator->at(1).set_fault({0xC0}, {emu::fault_kind::status, 150, 1});
    emulator->at(0).clear_frames();
    emulator->at(1).clear_frames();
    picture(pattern(150), 2, 2, 4);
    EXPECT_EQ(run(cmd::load_line_data), -111);
    // Scale 0 receives both packs, while scale 1 receives only the refused first pack.
    EXPECT_EQ(frames_of({0xC0}, 0).size(), 2u);
    EXPECT_EQ(frames_of({0xC0}, 1).size(), 1u);
}
