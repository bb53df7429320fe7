// Scale settings and the screen message: frames on the wire, replies into outputs, refusals before
// sending, short replies, failure lines, group mode, the local clock and the new password kept out of
// the log.

#include <ctime>
#include <functional>
#include <tuple>

#include "core/command_ids.h"
#include "services/services_fixture.h"

using fixture::bytes_of;
using fixture::transport;
using services_fixture::contains;
using fixture::holds_word;

namespace {

using fixture::frame;
using fixture::with_pw;
// The fixture password that requests with a password part are expected to carry. FramesOnTheWire
// puts it alone after the opcode for the readers that need one. NewPasswordStaysOutOfTheLog checks
// that it is still what goes out after the scale's password has changed.
const emu::bytes& pw = fixture::pw_1234;

// One row per command of the area. The opcode selects which requests an emulator fault hits. The
// failure text is the start of the failure log line, and the tests append the code to it, so
// "set_date " with 150 looks for "set_date 150".
struct command_info {
    CommandType command;
    emu::bytes opcode;
    std::string failure;  // followed by the code
};

// Every command of the area with its opcode and failure text.
const std::vector<command_info>& area_commands() {
    // Built once on the first call and shared by the tests that walk it. encrypt_scenario is
    // listed so that its failure line is checked, although GroupMode leaves it out.
    static const std::vector<command_info> rows = {
        {cmd::set_time, {0x21}, "'set_time' error="},
        {cmd::set_date, {0x22}, "set_date "},
        {cmd::set_date_format, {0x24}, "'set_date_format' error="},
        {cmd::edit_password, {0x16}, "edit_password "},
        {cmd::get_time, {0x2A}, "get_time "},
        {cmd::get_date, {0x2B}, "get_date "},
        {cmd::get_logging, {0xB6}, "get_logging "},
        {cmd::set_logging, {0xB7}, "set_logging "},
        {cmd::get_scale_language, {0xFF, 0x03}, "get_scale_language "},
        {cmd::set_scale_language, {0xFF, 0x04}, "set_scale_language "},
        {cmd::get_data_processing_method, {0xFF, 0x62}, "get_data_processing_method "},
        {cmd::set_data_processing_method, {0xFF, 0x63}, "set_data_processing_method "},
        {cmd::show_message_on_scale, {0xFF, 0x05}, "show_message_on_scale "},
        {cmd::get_scenarios_list, {0x2E}, "get_scenarios_list "},
        {cmd::set_scenario, {0x2F}, "set_scenario "},
        {cmd::encrypt_scenario, {0xFF, 0x39}, "'encrypt_scenario' error="},
    };
    return rows;
}

}  // namespace

class SettingsTest : public services_fixture::test {
protected:
    // Inputs that let every command of the area send its request.
    void valid_inputs(CommandType command) {
        // Only the setters get an input here, each with a value the refusal test accepts, such as
        // a four-character password. The readers, set_time, set_date and show_message_on_scale are
        // left bare, because other tests send them with nothing set: the local clock or zero
        // lengths fill in.
        switch (command) {
        case cmd::set_date_format: set_int(param::DateFormat, 1); break;
        case cmd::edit_password: set_str(param::NewPassword, "1234"); break;
        case cmd::set_logging: set_int(param::LoggingType, 1); break;
        case cmd::set_scale_language: set_int(param::LanguageCode, 1); break;
        case cmd::set_data_processing_method: set_int(param::DataProcessingMethod, 1); break;
        case cmd::set_scenario:
        // Both commands read the same Scenarios input. One byte is well inside the 255-byte limit
        // that each of them enforces.
        case cmd::encrypt_scenario: set_bytes(param::Scenarios, bytes_of({0x01})); break;
        default: break;
        }
    }
    // Returns a copy of scale i's state, taken inside with_state, so the checks read a snapshot
    // rather than the live emulator.
    emu::scale_state state(std::size_t i = 0) {
        return emulator->at(i).with_state([](emu::scale_state& s) { return s; });
    }
};

// Runs the same tests once per transport named in the instantiation at the end of the file: udp,
// tcp and kept_open.
class SettingsOverTransport : public SettingsTest, public ::testing::WithParamInterface<transport> {};

// Requests as the layouts give them: password part or none, one-byte values, counted texts.
TEST_P(SettingsOverTransport, FramesOnTheWire) {
    // A 255-byte scenario is the largest one set_scenario accepts, since 256 is refused with -104.
    // Its whole frame is therefore written out by hand: the leading bytes, opcode 0x2F, the bytes
    // 0x31 to 0x34, a 0xFF byte and the 255 payload bytes.
    emu::bytes scenario_255(255, 0x5A);
    emu::bytes scenario_frame = {0x02, 0xFF, 0x2F, 0x31, 0x32, 0x33, 0x34, 0xFF};
    scenario_frame.insert(scenario_frame.end(), scenario_255.begin(), scenario_255.end());
    struct row {
        const char* name;
        std::function<void()> inputs;
        CommandType command;
        emu::bytes frame;
        int code;
    };
    // Each row sets its inputs and runs the command once. It must leave exactly one request on the
    // scale, equal byte for byte to the row's frame. code is the value run returns, and 0 means
    // the scale accepted.
    const row rows[] = {
        {"set_time given", [&] { set_bytes(param::Time, bytes_of({0x0E, 0x07, 0x09})); }, cmd::set_time,
         frame({0x21}, with_pw({0x0E, 0x07, 0x09})), 0},
        {"set_date given", [&] { set_bytes(param::Date, bytes_of({0x01, 0x01, 0x19})); }, cmd::set_date,
         frame({0x22}, with_pw({0x01, 0x01, 0x19})), 0},
        // Sent as given; the scale judges the length.
        {"set_date five bytes", [&] { set_bytes(param::Date, bytes_of({1, 2, 3, 4, 5})); }, 3,
         frame({0x22}, with_pw({1, 2, 3, 4, 5})), 124},
        {"date format 2", [&] { set_int(param::DateFormat, 2); }, cmd::set_date_format, frame({0x24}, with_pw({0x02})), 0},
        {"new password latin", [&] { set_str(param::NewPassword, "4321"); }, cmd::edit_password,
         frame({0x16}, with_pw({0x34, 0x33, 0x32, 0x31})), 0},
        {"logging 257", [&] { set_int(param::LoggingType, 257); }, cmd::set_logging, frame({0xB7}, with_pw({0x01})), 0},
        {"language -1", [&] { set_int(param::LanguageCode, -1); }, cmd::set_scale_language, frame({0xFF, 0x04}, with_pw({0xFF})), 0},
        {"method 3", [&] { set_int(param::DataProcessingMethod, 3); }, cmd::set_data_processing_method, frame({0xFF, 0x63}, with_pw({0x03})), 0},
        {"get_time", [] {}, cmd::get_time, {0x02, 0x01, 0x2A}, 0},
        {"get_date", [] {}, cmd::get_date, {0x02, 0x01, 0x2B}, 0},
        {"get_logging", [] {}, cmd::get_logging, frame({0xB6}, pw), 0},
        {"get_scale_language", [] {}, cmd::get_scale_language, frame({0xFF, 0x03}, pw), 0},
        {"get_data_processing_method", [] {}, cmd::get_data_processing_method, frame({0xFF, 0x62}, pw), 0},
        {"screen without input", [] {}, cmd::show_message_on_scale, frame({0xFF, 0x05}, with_pw({0, 0, 0, 0, 0})), 0},
        {"screen 300 s, title and text",
         [&] {
             // 300 does not fit the one-byte duration and goes out as 0xFF. The title follows as a
             // two-byte length, low byte first (3 becomes 0x03, 0x00), then its bytes, and the
             // text is sent the same way.
             set_int(param::ScreenMessageDuration, 300);
             set_bytes(param::ScreenMessageTitle, bytes_of({0x61, 0x62, 0x63}));
             set_bytes(param::ScreenMessageText, bytes_of({0x48, 0x69}));
         },
         cmd::show_message_on_scale, frame({0xFF, 0x05}, with_pw({0xFF, 0x03, 0x00, 0x61, 0x62, 0x63, 0x02, 0x00, 0x48, 0x69})), 0},
        {"screen -5 s, text only",
         [&] {
             // A negative duration also goes out as 0xFF. With no title, the title length is 0x00,
             // 0x00, and the text length 1 is sent as 0x01, 0x00.
             set_int(param::ScreenMessageDuration, -5);
             set_bytes(param::ScreenMessageText, bytes_of({0x48}));
         },
         cmd::show_message_on_scale, frame({0xFF, 0x05}, with_pw({0xFF, 0x00, 0x00, 0x01, 0x00, 0x48})), 0},
        {"screen 7 s", [&] { set_int(param::ScreenMessageDuration, 7); }, cmd::show_message_on_scale,
         frame({0xFF, 0x05}, with_pw({0x07, 0, 0, 0, 0})), 0},
        {"scenario of 255 bytes", [&] { set_bytes(param::Scenarios, byte_buffer(255, std::byte{0x5A})); }, cmd::set_scenario,
         scenario_frame, 0},
    };
    // A single scale on the transport under test, shared by the rows in order.
    open_scales(1, GetParam());
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Cleared before each row so that frames() holds only this row's request.
        emulator->at(0).clear_frames();
        r.inputs();
        EXPECT_EQ(run(r.command), r.code);
        const auto frames = emulator->at(0).frames();
        // ASSERT stops the test when the count is wrong, since frames[0] would not exist
        // otherwise.
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].frame, r.frame);
        // The password change takes effect on the scale; the next rows need the old one back.
        emulator->at(0).with_state([](emu::scale_state& s) { s.password = "1234"; });
    }
}

// Four Cyrillic characters go out as their four Windows-1251 bytes.
TEST_F(SettingsTest, CyrillicNewPasswordIsSentInWindows1251) {
    start_scales(1);
    set_wstr(param::NewPassword, L"\x043F\x0410\x0440\x044C");  // "пАрь"
    EXPECT_EQ(run(cmd::edit_password), 0);
    const auto frames = emulator->at(0).frames();
    ASSERT_EQ(frames.size(), 1u);
    // Each of the four characters becomes a single byte after the password part. The payload
    // therefore keeps the four-byte length that the refusal test demands: passwords of 3 and 5 are
    // refused.
    EXPECT_EQ(frames[0].frame, frame({0x16}, with_pw({0xEF, 0xC0, 0xF0, 0xFC})));
    EXPECT_EQ(state().password, "\xD0\xBF\xD0\x90\xD1\x80\xD1\x8C");
}

// What the writers set is what the readers bring back, as the outputs' kinds say.
TEST_F(SettingsTest, ReadersBringBackWhatTheScaleHolds) {
    start_scales(1);
    emulator->at(0).with_state([](emu::scale_state& s) {
        // Values above 127 (200 and 255) and the top of each clock field show that the readers
        // return the bytes unsigned and unchanged.
        s.record.time = {23, 58, 59};
        s.record.date = {31, 12, 99};
        s.settings.logging_type = 200;
        s.settings.language_code = 7;
        s.settings.data_processing_method = 255;
    });
    // Each reader runs alone, and its output is read straight after the run.
    EXPECT_EQ(run(cmd::get_time), 0);
    EXPECT_EQ(out_bytes(param::Time), bytes_of({23, 58, 59}));
    EXPECT_EQ(run(cmd::get_date), 0);
    EXPECT_EQ(out_bytes(param::Date), bytes_of({31, 12, 99}));
    EXPECT_EQ(run(cmd::get_logging), 0);
    EXPECT_EQ(out_int(param::LoggingType), 200);
    EXPECT_EQ(run(cmd::get_scale_language), 0);
    EXPECT_EQ(out_int(param::LanguageCode), 7);
    EXPECT_EQ(run(cmd::get_data_processing_method), 0);
    EXPECT_EQ(out_int(param::DataProcessingMethod), 255);

    // Six bytes set both fields: the first three become the scale's date and the last three its
    // time, as the state checks below show (5, 3, 26 and 14, 7, 9).
    set_bytes(param::Date, bytes_of({5, 3, 26, 14, 7, 9}));
    EXPECT_EQ(run(cmd::set_date), 0);
    set_int(param::LoggingType, 2);
    EXPECT_EQ(run(cmd::set_logging), 0);
    // 0x103 keeps only its low byte, so the scale ends up with language 3.
    set_int(param::LanguageCode, 0x103);
    EXPECT_EQ(run(cmd::set_scale_language), 0);
    set_int(param::DataProcessingMethod, 1);
    EXPECT_EQ(run(cmd::set_data_processing_method), 0);
    // 0 lies inside the accepted range; the refusal test shows that 3 and -1 are refused with
    // -104.
    set_int(param::DateFormat, 0);
    EXPECT_EQ(run(cmd::set_date_format), 0);
    const emu::scale_state s = state();
    EXPECT_EQ(s.record.date, (std::array<std::uint8_t, 3>{5, 3, 26}));
    EXPECT_EQ(s.record.time, (std::array<std::uint8_t, 3>{14, 7, 9}));
    EXPECT_EQ(s.settings.logging_type, 2);
    EXPECT_EQ(s.settings.language_code, 3);
    EXPECT_EQ(s.settings.data_processing_method, 1);
    EXPECT_EQ(s.record.date_format, 0);
}

// Bad input is refused with its code before anything reaches the scale, and without a failure line.
TEST_F(SettingsTest, BadInputIsRefusedBeforeSending) {
    struct row {
        const char* name;
        std::function<void()> inputs;
        CommandType command;
        int code;
    };
    // The codes seen here are -7 when the input is missing and -8 when it has the wrong kind: text
    // where an int or bytes are wanted, an int where bytes are, bytes where text is. -104 means
    // the value is out of range or too long, for example a password of 3 or 5 characters or 256
    // scenario bytes.
    const row rows[] = {
        {"date format 3", [&] { set_int(param::DateFormat, 3); }, cmd::set_date_format, -104},
        {"date format -1", [&] { set_int(param::DateFormat, -1); }, cmd::set_date_format, -104},
        {"date format missing", [] {}, cmd::set_date_format, -7},
        {"date format as text", [&] { set_str(param::DateFormat, "1"); }, cmd::set_date_format, -8},
        {"time as int", [&] { set_int(param::Time, 1); }, cmd::set_time, -8},
        {"date as text", [&] { set_str(param::Date, "01.01.25"); }, cmd::set_date, -8},
        {"password of 3", [&] { set_str(param::NewPassword, "123"); }, cmd::edit_password, -104},
        {"password of 5", [&] { set_str(param::NewPassword, "12345"); }, cmd::edit_password, -104},
        {"password missing", [] {}, cmd::edit_password, -7},
        {"password as bytes", [&] { set_bytes(param::NewPassword, bytes_of({0x31, 0x32, 0x33, 0x34})); }, cmd::edit_password, -8},
        // U+2713 has no Windows-1251 byte.
        {"password outside the code page", [&] { set_wstr(param::NewPassword, L"12\x2713" L"4"); }, 5, -1000},
        {"logging missing", [] {}, cmd::set_logging, -7},
        {"language as text", [&] { set_str(param::LanguageCode, "ru"); }, cmd::set_scale_language, -8},
        {"method missing", [] {}, cmd::set_data_processing_method, -7},
        {"duration as text", [&] { set_str(param::ScreenMessageDuration, "5"); }, cmd::show_message_on_scale, -8},
        {"title as text", [&] { set_str(param::ScreenMessageTitle, "Hi"); }, cmd::show_message_on_scale, -8},
        {"title of 65536 bytes", [&] { set_bytes(param::ScreenMessageTitle, byte_buffer(65536, std::byte{0x41})); }, cmd::show_message_on_scale, -104},
        {"text of 65536 bytes", [&] { set_bytes(param::ScreenMessageText, byte_buffer(65536, std::byte{0x41})); }, cmd::show_message_on_scale, -104},
        {"scenario missing", [] {}, cmd::set_scenario, -7},
        {"scenario of 256 bytes", [&] { set_bytes(param::Scenarios, byte_buffer(256, std::byte{1})); }, cmd::set_scenario, -104},
        {"scenario as text", [&] { set_str(param::Scenarios, "x"); }, cmd::set_scenario, -8},
        {"encryption missing", [] {}, cmd::encrypt_scenario, -7},
        {"encryption of 256 bytes", [&] { set_bytes(param::Scenarios, byte_buffer(256, std::byte{1})); }, cmd::encrypt_scenario, -104},
    };
    start_scales(1);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        r.inputs();
        // Marked after the inputs are set, so that log_since_mark holds only what this run wrote.
        mark_log();
        EXPECT_EQ(run(r.command), r.code);
        // The refusal comes before any request, so the emulator has seen no frame.
        EXPECT_TRUE(emulator->at(0).frames().empty());
        // Looks up the row's command in the area table to build its failure text plus code. A
        // command missing from the table gets no log check here.
        for (const auto& c : area_commands()) {
            if (c.command != r.command) continue;
            EXPECT_FALSE(contains(log_since_mark(), c.failure + std::to_string(r.code)));
        }
    }
}

// The title and text fill their u16 lengths exactly at 65,535 bytes.
TEST_F(SettingsTest, LongestScreenTextsAreSent) {
    start_scales(1);
    // 65535 is the most a two-byte length can hold; one byte more is refused with -104 in the
    // refusal test.
    set_bytes(param::ScreenMessageTitle, byte_buffer(65535, std::byte{0x54}));
    set_bytes(param::ScreenMessageText, byte_buffer(2, std::byte{0x58}));
    EXPECT_EQ(run(cmd::show_message_on_scale), 0);
    const emu::scale_state s = state();
    // The emulator counts accepted screen messages. A count of 1 means the long request was sent
    // once and taken whole.
    EXPECT_EQ(s.settings.screen_messages, 1);
    EXPECT_EQ(s.settings.screen.title, emu::bytes(65535, 0x54));
    EXPECT_EQ(s.settings.screen.text, emu::bytes(2, 0x58));
}

// A reply too short for its field gives -101 and writes nothing; a failed exchange writes nothing either.
TEST_F(SettingsTest, ShortOrFailedRepliesWriteNoOutput) {
    // One reader per command, with the opcode to fault and the output that must stay unset.
    struct reader {
        CommandType command;
        emu::bytes opcode;
        ParamType output;
        std::size_t keep;  // payload bytes left in the short reply
    };
    // get_time keeps two of its three payload bytes, which shows that a partly present field is
    // still refused. The other readers get no payload bytes at all.
    const reader readers[] = {
        {cmd::get_time, {0x2A}, param::Time, 2},
        {cmd::get_date, {0x2B}, param::Date, 0},
        {cmd::get_logging, {0xB6}, param::LoggingType, 0},
        {cmd::get_scale_language, {0xFF, 0x03}, param::LanguageCode, 0},
        {cmd::get_data_processing_method, {0xFF, 0x62}, param::DataProcessingMethod, 0},
    };
    start_scales(1);
    for (const auto& r : readers) {
        SCOPED_TRACE(r.command);
        // The truncation fault hits the next request with this opcode. The driver must then return
        // -101 without writing the output.
        emulator->at(0).set_fault(r.opcode, {emu::fault_kind::truncate_payload, static_cast<int>(r.keep), 1});
        EXPECT_EQ(run(r.command), -101);
        EXPECT_FALSE(has_output(r.output));

        // A status fault makes the scale answer with code 150, which run returns as it is, and the
        // output again stays unset.
        emulator->at(0).set_fault(r.opcode, {emu::fault_kind::status, 150, 1});
        EXPECT_EQ(run(r.command), 150);
        EXPECT_FALSE(has_output(r.output));
    }
}

// Entry and failure lines of every command, with the scale's own status code.
TEST_F(SettingsTest, FailureCodesAndLogLines) {
    start_scales(1);
    for (const auto& c : area_commands()) {
        SCOPED_TRACE(c.command);
        // Inputs that pass the driver's checks, so that the request reaches the scale and meets
        // the status fault.
        valid_inputs(c.command);
        emulator->at(0).set_fault(c.opcode, {emu::fault_kind::status, 150, 1});
        mark_log();
        EXPECT_EQ(run(c.command), 150);
        const std::string log = log_since_mark();
        // The entry line quotes the command's name and ends with start, whatever form the failure
        // text takes.
        EXPECT_TRUE(contains(log, std::string("'") + command_name(c.command) + "' start"));
        EXPECT_TRUE(contains(log, c.failure + "150"));
        // The per-scale result is stored under the scale's address and holds the same code that
        // run returned.
        EXPECT_EQ(dev->command_results()[emulator->at(0).address()], 150);
    }
}

// With two scales the readers are refused unsent; the writers reach both scales.
TEST_F(SettingsTest, GroupMode) {
    start_scales(2);
    // Readers address a single scale, so with two scales they return -110 and send nothing, as the
    // frame checks after the loop confirm.
    for (CommandType refused : {cmd::get_time, cmd::get_date, cmd::get_logging, cmd::get_scale_language, cmd::get_data_processing_method, cmd::get_scenarios_list}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(run(refused), -110);
    }
    EXPECT_TRUE(emulator->at(0).frames().empty());
    EXPECT_TRUE(emulator->at(1).frames().empty());
    // Each writer must leave exactly one frame on each of the two scales. encrypt_scenario appears
    // in neither list.
    for (CommandType writer : {cmd::set_time, cmd::set_date, cmd::set_date_format, cmd::edit_password, cmd::set_logging, cmd::set_scale_language, cmd::set_data_processing_method, cmd::show_message_on_scale, cmd::set_scenario}) {
        SCOPED_TRACE(writer);
        valid_inputs(writer);
        emulator->at(0).clear_frames();
        emulator->at(1).clear_frames();
        EXPECT_EQ(run(writer), 0);
        EXPECT_EQ(emulator->at(0).frames().size(), 1u);
        EXPECT_EQ(emulator->at(1).frames().size(), 1u);
    }
}

// Without Time or Date the computer's local clock goes out: time of day alone, or date and time.
TEST_F(SettingsTest, LocalClockWhenNoneIsGiven) {
    using clock_bytes = std::vector<int>;
    // Reads the computer's local clock in the layout the driver sends. Day, month and two-digit
    // year come first only when with_date is set, then hour, minute and second.
    const auto local = [](bool with_date) {
        const std::time_t now = std::time(nullptr);
        const std::tm t = *std::localtime(&now);
        clock_bytes b;
        // tm_mon counts from 0 and tm_year from 1900, so tm_year 125 gives 125 + 1900 - 2000 = 25.
        // The mask keeps the year within one byte.
        if (with_date) b = {t.tm_mday, t.tm_mon + 1, (t.tm_year + 1900 - 2000) & 0xFF};
        for (int v : {t.tm_hour, t.tm_min, t.tm_sec}) b.push_back(v);
        return b;
    };
    // Chronological order: year, month, day, then the time of day.
    const auto order = [](const clock_bytes& b) {
        // Puts the year first so that the tuples compare in time order. The time-only form pads
        // the date with zeros so that both branches have the same tuple type.
        return b.size() == 6 ? std::make_tuple(b[2], b[1], b[0], b[3], b[4], b[5]) : std::make_tuple(0, 0, 0, b[0], b[1], b[2]);
    };
    start_scales(1);
    for (CommandType command : {cmd::set_time, cmd::set_date}) {
        SCOPED_TRACE(command);
        const bool with_date = command == cmd::set_date;
        emulator->at(0).clear_frames();
        // The clock is read before and after the command, so the value sent must fall between the
        // two readings.
        const clock_bytes before = local(with_date);
        ASSERT_EQ(run(command), 0);
        const clock_bytes after = local(with_date);
        const auto frames = emulator->at(0).frames();
        ASSERT_EQ(frames.size(), 1u);
        // Converts the request's payload bytes to ints so they compare directly with the local
        // readings.
        const clock_bytes sent(frames[0].data.begin(), frames[0].data.end());
        // set_time sends the time of day alone, while set_date sends the date and then the time.
        ASSERT_EQ(sent.size(), with_date ? 6u : 3u);
        if (order(after) < order(before)) continue;  // midnight passed during the command
        EXPECT_LE(order(before), order(sent));
        EXPECT_LE(order(sent), order(after));
    }
}

// The new password reaches the scale, but neither the log (as a parameter or in the request dump)
// nor the scale list: the next request still carries the listed password and the scale refuses it.
TEST_P(SettingsOverTransport, NewPasswordStaysOutOfTheLog) {
    open_scales(1, GetParam());
    // Marked before the input is set, so that the parameter lines also fall inside the window that
    // is checked.
    mark_log();
    set_str(param::NewPassword, "9786");
    EXPECT_EQ(run(cmd::edit_password), 0);
    const std::string log = messages_since_mark();
    // holds_word looks for the new password as a whole word in the log text.
    EXPECT_FALSE(holds_word(log, "9786"));
    // Neither the new password's byte values nor the listed password's may appear in a hex dump.
    EXPECT_FALSE(contains(log, "39 37 38 36"));
    EXPECT_FALSE(contains(log, "31 32 33 34"));
    // The request dump shows opcode 0x16 followed by eight masked bytes: the four of the listed
    // password and the four new ones.
    EXPECT_TRUE(contains(log, "16 ** ** ** ** ** ** ** ** "));
    // The emulator took the new password and counted exactly one change.
    EXPECT_EQ(state().password, "9786");
    EXPECT_EQ(state().settings.password_changes, 1);

    // The next request still carries the listed password, which the scale no longer holds, so the
    // scale refuses it with 122.
    EXPECT_EQ(run(cmd::get_logging), 122);
    const auto frames = emulator->at(0).frames();
    ASSERT_EQ(frames.size(), 2u);
    // frames[1] is the get_logging request, and its password part is still the fixture password.
    EXPECT_EQ(frames[1].password, pw);
}

// One instantiation for the three transports, each named by transport_name.
INSTANTIATE_TEST_SUITE_P(Transports, SettingsOverTransport,
                         ::testing::Values(transport::udp, transport::tcp, transport::kept_open),
                         services_fixture::transport_name);
