// The recognition camera: the start request and its parameters, the recognition wait and its
// result, the confirmation, the factory reset and its wait, and the statistic requests that the file
// fetch sends. Frames are compared with the request layouts; "1234" is 31 32 33 34 on the wire.

#include <chrono>
#include <functional>
#include <future>

#include "core/command_context.h"
#include "core/command_ids.h"
#include "services/camera.h"
#include "services/services_fixture.h"
#include "support/checks.h"

using services_fixture::contains;
using fixture::wait_until;
using fixture::transport;

namespace {

// FF and the second opcode byte, the password, then the data.
emu::bytes request(std::uint8_t op, const emu::bytes& data) { return fixture::frame({0xFF, op}, fixture::with_pw(data)); }

// Keeps whole frames rather than data, so a comparison with request() also covers the FF prefix,
// the opcode byte and the password. Frames under any other opcode are skipped, one-byte opcodes
// included.
std::vector<emu::bytes> frames_with(emu::scale& s, std::uint8_t op) {
    std::vector<emu::bytes> out;
    for (const auto& f : s.frames())
        if (f.opcode == emu::bytes{0xFF, op}) out.push_back(f.frame);
    return out;
}

// u16 n, then the n bytes of the text.
emu::bytes counted(const std::string& text) {
    // A text of 300 bytes would start 2C 01, low byte first. Bytes are taken one char at a time,
    // so a UTF-8 text is counted by its bytes, not by its characters.
    emu::bytes b;
    b.reserve(2 + text.size());
    b.push_back(static_cast<std::uint8_t>(text.size() & 0xFF));
    b.push_back(static_cast<std::uint8_t>(text.size() >> 8));
    for (char ch : text) b.push_back(static_cast<std::uint8_t>(ch));
    return b;
}

// Second opcode bytes. Each request goes out as FF followed by one of these, which is how
// request() builds frames and frames_with matches them.
constexpr std::uint8_t start_op = 0x22, status_op = 0x23, confirm_op = 0x24, reset_op = 0x43, reset_status_op = 0x59;
constexpr std::uint8_t json_stat_op = 0x29, json_stat_status_op = 0x30, archive_op = 0x32, archive_status_op = 0x33;

}  // namespace

// Every test starts with one scale open over TCP. scale(), camera() and the frame checks all reach
// that scale at index 0.
class CameraTest : public services_fixture::test {
protected:
    void SetUp() override {
        services_fixture::test::SetUp();
        open_scales(1, transport::tcp);
    }
    emu::scale& scale() { return emulator->at(0); }
    // Edits the emulated scale's camera script through with_state, so the scale answers from it.
    // Tests call this before running the command the script is meant for.
    template <class F> void camera(F&& f) {
        scale().with_state([&](emu::scale_state& s) { f(s.camera); });
    }
    // Reaches the area state through a context built for start_prediction. The reset tests set
    // their pause and tries through this same object and expect vistrel_factory_reset to follow
    // them, so both commands see the one state.
    services::camera_waits& waits() {
        command_context c(*dev, *find_command(cmd::start_prediction));
        return c.area_state<services::camera_waits>();
    }
    // One table row: a label for the trace, a lambda that sets the inputs, the expected return
    // code and the expected request data.
    struct request_case {
        const char* name;
        std::function<void()> inputs;
        int result;
        emu::bytes data;  // empty: nothing may be sent
    };
    // Runs each case on fresh inputs and compares the one request it sends under `op` with the layout.
    void check_requests(const std::vector<request_case>& rows, std::uint8_t op, const std::function<int()>& send) {
        for (const auto& r : rows) {
            SCOPED_TRACE(r.name);
            // Inputs and received frames are cleared for each row, so a parameter set by an
            // earlier row cannot leak into a later one.
            dev_access::inputs(*dev).clear();
            scale().clear_frames();
            r.inputs();
            EXPECT_EQ(send(), r.result);
            // An empty layout demands that nothing at all reached the scale, not only that no
            // frame with this opcode did.
            if (r.data.empty()) {
                EXPECT_TRUE(scale().frames().empty());
                continue;
            }
            const auto sent = frames_with(scale(), op);
            // Exactly one request under op is allowed, so a retry or a duplicate send fails here.
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], request(op, r.data));
        }
    }
    // The file fetch calls the statistic requests with its own context and its input map.
    int call(int (*request)(command_context&)) {
        // Results are cleared first, so what is read afterwards comes from this call alone. The
        // context belongs to get_file, whose input map the statistic functions read.
        dev_access::results(*dev).clear();
        command_context c(*dev, *find_command(cmd::get_file));
        return request(c);
    }
};

TEST_F(CameraTest, StartRequestCarriesItsFourBytes) {
    // The four bytes are count, confirm type, confirm timeout and wait timeout, with defaults 5,
    // 0, 10, 10. A count outside 0..20 falls back to 5 instead of being refused. A timeout outside
    // 0..255 is refused with -104 before anything is sent, and text where a number is expected
    // gives -8.
    const std::vector<request_case> rows = {
        {"defaults", [] {}, 0, {0x05, 0x00, 0x0A, 0x0A}},
        {"count 20", [&] { set_int(param::PredictionCount, 20); }, 0, {0x14, 0x00, 0x0A, 0x0A}},
        {"count 21 falls back", [&] { set_int(param::PredictionCount, 21); }, 0, {0x05, 0x00, 0x0A, 0x0A}},
        {"count -1 falls back", [&] { set_int(param::PredictionCount, -1); }, 0, {0x05, 0x00, 0x0A, 0x0A}},
        {"count 0", [&] { set_int(param::PredictionCount, 0); }, 0, {0x00, 0x00, 0x0A, 0x0A}},
        {"all given",
         [&] {
             set_int(param::PredictionCount, 3);
             // 0x102 reaches the wire as 0x02, its low byte, and 255 is the largest timeout that
             // still passes.
             set_int(param::PredictionConfirmType, 0x102);
             set_int(param::PredictionConfirmTimeout, 255);
             set_int(param::PredictionWaitTimeout, 0);
         },
         0, {0x03, 0x02, 0xFF, 0x00}},
        {"confirm timeout 256", [&] { set_int(param::PredictionConfirmTimeout, 256); }, -104, {}},
        {"wait timeout -1", [&] { set_int(param::PredictionWaitTimeout, -1); }, -104, {}},
        {"count as text", [&] { set_str(param::PredictionCount, "5"); }, -8, {}},
        {"confirm type as text", [&] { set_str(param::PredictionConfirmType, "0"); }, -8, {}},
    };
    // No running polls are scripted, so each row ends on its first status poll.
    camera([](emu::camera_state& c) { c.recognition_running_polls = 0; });
    check_requests(rows, start_op, [&] { return run(cmd::start_prediction); });
}

// Running twice, then done: three polls at least 200 ms apart, the JSON of the last reply kept as it came.
TEST_F(CameraTest, RecognitionPollsUntilTheResult) {
    // The name is non-ASCII, and the output is compared byte for byte, so the JSON must come
    // through without re-encoding.
    const std::string result = R"({"items":[{"code":7,"name":"Äpfel"}]})";
    camera([&](emu::camera_state& c) {
        c.recognition_running_polls = 2;
        c.recognition_result = result;
    });
    mark_log();
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(run(cmd::start_prediction), 0);
    // Three polls with a 600 ms floor means a pause of at least 200 ms comes before each poll, the
    // first one included.
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(600));
    const auto polls = frames_with(scale(), status_op);
    ASSERT_EQ(polls.size(), 3u);
    EXPECT_EQ(polls[0], request(status_op, {}));
    EXPECT_EQ(out_bytes(param::JsonPredictionItems), fixture::bytes_of(result));
    const std::string log = log_since_mark();
    EXPECT_TRUE(contains(log, "'start_prediction' start"));
    EXPECT_TRUE(contains(log, "'get_prediction_status' start"));
    // The two running replies log the numeric status and then its name; the final reply logs 0.
    EXPECT_TRUE(contains(log, "status = 1"));
    EXPECT_TRUE(contains(log, "status = recognition_in_process"));
    EXPECT_TRUE(contains(log, "status = 0"));
}

TEST_F(CameraTest, RecognitionFailures) {
    struct row {
        const char* name;
        emu::bytes opcode;
        emu::fault fault;
        int result;
    };
    // Each fault hits the named opcode once. The command returns the scale's status as it came
    // (122, 124), -1 when no reply arrives, and -101 when the reply is shorter than the length it
    // announces.
    const row rows[] = {
        {"start refused", {0xFF, start_op}, {emu::fault_kind::status, 122, 1}, 122},
        {"status poll refused", {0xFF, status_op}, {emu::fault_kind::status, 124, 1}, 124},
        {"status poll unanswered", {0xFF, status_op}, {emu::fault_kind::silence, 0, 1}, -1},
        // The reply announces more JSON than it carries.
        {"result cut short", {0xFF, status_op}, {emu::fault_kind::truncate_payload, 5, 1}, -101},
    };
    camera([](emu::camera_state& c) { c.recognition_running_polls = 0; });
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        scale().set_fault(r.opcode, r.fault);
        mark_log();
        EXPECT_EQ(run(cmd::start_prediction), r.result);
        // No partial JSON is published on any failure.
        EXPECT_FALSE(has_output(param::JsonPredictionItems));
        EXPECT_TRUE(contains(log_since_mark(), "'start_prediction' error=" + std::to_string(r.result)));
        // Faults are cleared after each row so the next row meets only its own.
        scale().clear_faults();
    }
}

// A recognition that never ends is given up after the bound, as a failure.
TEST_F(CameraTest, RecognitionGivesUpAfterItsBound) {
    // With 1000 running polls scripted, the bound of four polls is what ends the wait. The 1 ms
    // pause keeps those four requests quick.
    waits().recognition_pause_ms = 1;
    waits().recognition_polls = 4;
    camera([](emu::camera_state& c) { c.recognition_running_polls = 1000; });
    mark_log();
    EXPECT_EQ(run(cmd::start_prediction), -114);
    EXPECT_EQ(frames_with(scale(), status_op).size(), 4u);
    EXPECT_TRUE(contains(log_since_mark(), "'start_prediction' error=-114"));
}

TEST_F(CameraTest, ConfirmationSendsTheItemCode) {
    // The code goes out as four bytes, low first: 9999999 is 0x98967F, so 7F 96 98 00. Codes from
    // 1 to 9999999 pass. 0, 10000000 and negatives give -104, an absent code -7, and text -8.
    const std::vector<request_case> rows = {
        {"1", [&] { set_int(param::ItemCode, 1); }, 0, {0x01, 0x00, 0x00, 0x00}},
        {"9999999", [&] { set_int(param::ItemCode, 9999999); }, 0, {0x7F, 0x96, 0x98, 0x00}},
        {"0", [&] { set_int(param::ItemCode, 0); }, -104, {}},
        {"10000000", [&] { set_int(param::ItemCode, 10000000); }, -104, {}},
        {"negative", [&] { set_int(param::ItemCode, -5); }, -104, {}},
        {"absent", [] {}, -7, {}},
        {"text", [&] { set_str(param::ItemCode, "1"); }, -8, {}},
    };
    check_requests(rows, confirm_op, [&] { return run(cmd::confirm_item_after_prediction); });
}

TEST_F(CameraTest, FactoryResetEndStates) {
    struct row {
        const char* name;
        std::vector<std::uint8_t> statuses;
        int result;
        std::size_t polls;
    };
    // The script yields one status per poll. 0 ends with success, and 1, 4 and 7 keep waiting. 2
    // ends with 192, and 3 ends with 188 plus the error text. The polls column counts how many
    // status requests each script draws.
    const row rows[] = {
        {"running, running, done", {1, 1, 0}, 0, 3},
        {"other running states", {4, 7, 0}, 0, 3},
        {"disabled", {2}, 192, 1},
        {"failed with a text", {1, 3}, 188, 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        scale().clear_frames();
        camera([&](emu::camera_state& c) {
            c.reset_statuses = r.statuses;
            c.reset_error_text = "Камера не найдена";
        });
        mark_log();
        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(run(cmd::vistrel_factory_reset), r.result);
        const auto took = std::chrono::steady_clock::now() - began;
        // Pauses of at least 400 ms lie between polls, so n polls take at least 400 × (n − 1) ms;
        // the three-poll rows need 800 ms.
        EXPECT_GE(took, std::chrono::milliseconds(400) * static_cast<int>(r.polls - 1));
        const auto sent = scale().frames();
        // The scale must receive the reset request, then one status request per poll, and nothing
        // else.
        ASSERT_EQ(sent.size(), 1 + r.polls);
        EXPECT_EQ(sent[0].frame, request(reset_op, {}));
        EXPECT_EQ(sent[1].frame, request(reset_status_op, {}));
        const std::string log = log_since_mark();
        EXPECT_TRUE(contains(log, "Try: 1/500"));
        // The log counts tries against 500. The last logged try must equal the poll count, and no
        // later try may appear.
        EXPECT_TRUE(contains(log, "Try: " + std::to_string(r.polls) + "/500"));
        EXPECT_FALSE(contains(log, "Try: " + std::to_string(r.polls + 1) + "/500"));
        // Only the failed state copies the scale's error text into ErrorDescription.
        if (r.result == 188)
            EXPECT_EQ(out_bytes(param::ErrorDescription), fixture::bytes_of("Камера не найдена"));
        else
            EXPECT_FALSE(has_output(param::ErrorDescription));
    }
}

// Firmware without the status poll answers it with 120: the reset counts as done at the first try.
TEST_F(CameraTest, FactoryResetWithoutStatusPollIsDone) {
    // Status 120 on the status poll is taken as an end state, not as a failure, so one poll
    // suffices and the reset reports 0.
    scale().set_fault({0xFF, reset_status_op}, {emu::fault_kind::status, 120, -1});
    mark_log();
    EXPECT_EQ(run(cmd::vistrel_factory_reset), 0);
    EXPECT_EQ(frames_with(scale(), reset_status_op).size(), 1u);
    EXPECT_TRUE(contains(log_since_mark(), "'get_vistrel_factory_reset_status unknown_command' "));
}

// Failed polls count as a module still busy; one that never reports an end state is no success.
TEST_F(CameraTest, FactoryResetRetriesFailedPollsAndFailsWithoutAnEnd) {
    // Two polls refused with 124 still use up tries. The third poll reads status 0, so the reset
    // succeeds after three polls.
    waits().reset_pause_ms = 1;
    waits().reset_tries = 5;
    scale().set_fault({0xFF, reset_status_op}, {emu::fault_kind::status, 124, 2});
    camera([](emu::camera_state& c) { c.reset_statuses = {0}; });
    EXPECT_EQ(run(cmd::vistrel_factory_reset), 0);
    EXPECT_EQ(frames_with(scale(), reset_status_op).size(), 3u);

    scale().clear_frames();
    // A status that stays at 1 uses all five tries and ends with 172.
    camera([](emu::camera_state& c) { c.reset_statuses = {1}; });
    mark_log();
    EXPECT_EQ(run(cmd::vistrel_factory_reset), 172);
    EXPECT_EQ(frames_with(scale(), reset_status_op).size(), 5u);
    const std::string log = log_since_mark();
    EXPECT_TRUE(contains(log, "Try: 5/5"));
    EXPECT_TRUE(contains(log, "'vistrel_factory_reset' error=172"));
}

TEST_F(CameraTest, FactoryResetRefused) {
    // When the reset request itself is refused, its status is returned and no status poll follows.
    scale().set_fault({0xFF, reset_op}, {emu::fault_kind::status, 122, 1});
    mark_log();
    EXPECT_EQ(run(cmd::vistrel_factory_reset), 122);
    EXPECT_TRUE(frames_with(scale(), reset_status_op).empty());
    EXPECT_TRUE(contains(log_since_mark(), "'vistrel_factory_reset' error=122"));
}

// The statistic request as the scale must receive it, written by hand.
TEST_F(CameraTest, JsonStatisticRequest) {
    // This is the exact text the request must carry, indentation and the final newline included;
    // counted() puts its length in front.
    const std::string full =
        "{\n"
        "    \"productCode\": \"1001\",\n"
        "    \"requestType\": \"DAYS\",\n"
        "    \"startDate\": \"01-03-25\",\n"
        "    \"endDate\": \"31-03-25\"\n"
        "}\n";
    const std::string no_start =
        "{\n"
        "    \"productCode\": \"-3\",\n"
        "    \"requestType\": \"YEARS\",\n"
        "    \"startDate\": \"\",\n"
        "    \"endDate\": \"\"\n"
        "}\n";
    const std::vector<request_case> rows = {
        {"days with both dates",
         [&] {
             set_int(param::ItemCode, 1001);
             set_str(param::StatisticsKind, "DAYS");
             // Date bytes are day, month and two-digit year. Each is written as two decimal digits
             // and joined with hyphens.
             set_bytes(param::RateStartDate, fixture::bytes_of({0x01, 0x03, 0x19}));
             set_bytes(param::StatisticsEndDate, fixture::bytes_of({0x1F, 0x03, 0x19}));
         },
         0, counted(full)},
        {"no start date, an end date of two bytes",
         [&] {
             set_int(param::ItemCode, -3);
             set_str(param::StatisticsKind, "YEARS");
             // A two-byte end date is not taken as a date. With no start date both fields come out
             // empty, and the item code is written as signed text.
             set_bytes(param::StatisticsEndDate, fixture::bytes_of({0x1F, 0x03}));
         },
         0, counted(no_start)},
        {"lower case period",
         [&] {
             set_int(param::ItemCode, 1);
             // The period is matched case by case, so lower case is refused with -104. A missing
             // period or item code gives -7, and a number where text is expected gives -8.
             set_str(param::StatisticsKind, "days");
         },
         -104, {}},
        {"no period", [&] { set_int(param::ItemCode, 1); }, -7, {}},
        {"no item code", [&] { set_str(param::StatisticsKind, "MONTHS"); }, -7, {}},
        {"period as a number",
         [&] {
             set_int(param::ItemCode, 1);
             set_int(param::StatisticsKind, 1);
         },
         -8, {}},
    };
    check_requests(rows, json_stat_op, [&] { return call(services::create_json_prediction_statistic); });
}

TEST_F(CameraTest, ArchiveStatisticRequest) {
    // One byte per argument is expected: 2, then 0x2C, the low byte of 300 (0x12C). A missing
    // argument gives -104 here, not -7.
    const std::vector<request_case> rows = {
        {"2 and 300",
         [&] {
             set_int(param::ArchiveStatisticsArg1, 2);
             set_int(param::ArchiveStatisticsArg2, 300);
         },
         0, {0x02, 0x2C}},
        {"second missing", [&] { set_int(param::ArchiveStatisticsArg1, 2); }, -104, {}},
        {"first missing", [&] { set_int(param::ArchiveStatisticsArg2, 2); }, -104, {}},
        {"first as text",
         [&] {
             set_str(param::ArchiveStatisticsArg1, "2");
             set_int(param::ArchiveStatisticsArg2, 2);
         },
         -8, {}},
    };
    check_requests(rows, archive_op, [&] { return call(services::create_archive_prediction_statistic); });
}

// In preparation the poll answers 172 while the scale's own entry stays 0; then 0 once ready.
TEST_F(CameraTest, StatisticStatusPolls) {
    // The same checks run for both statistics. Each row pairs a create function with its status
    // function and its status opcode.
    struct row {
        const char* name;
        int (*create)(command_context&);
        int (*status)(command_context&);
        std::uint8_t status_op;
        std::string running;
    };
    const row rows[] = {
        {"json", services::create_json_prediction_statistic, services::get_json_prediction_statistic_status,
         json_stat_status_op, "status = prediction_statistic_in_process"},
        {"archive", services::create_archive_prediction_statistic, services::get_archive_prediction_statistic_status,
         archive_status_op, "status = archive_prediction_statistic_in_process"},
    };
    set_int(param::ItemCode, 5);
    set_str(param::StatisticsKind, "MONTHS");
    set_int(param::ArchiveStatisticsArg1, 1);
    set_int(param::ArchiveStatisticsArg2, 1);
    // With one running poll, the first status call reports 172 and logs the in-process name, and
    // the second reports 0.
    camera([](emu::camera_state& c) { c.statistic_running_polls = 1; });
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        scale().clear_frames();
        ASSERT_EQ(call(r.create), 0);
        mark_log();
        EXPECT_EQ(call(r.status), 172);
        // While preparing, the call returns 172, yet the scale's entry in command_results stays 0.
        EXPECT_EQ(dev->command_results().at(scale().address()), 0);
        EXPECT_TRUE(contains(log_since_mark(), r.running));
        EXPECT_EQ(call(r.status), 0);
        const auto polls = frames_with(scale(), r.status_op);
        ASSERT_EQ(polls.size(), 2u);
        EXPECT_EQ(polls[0], request(r.status_op, {}));

        scale().set_fault({0xFF, r.status_op}, {emu::fault_kind::status, 124, 1});
        mark_log();
        EXPECT_EQ(call(r.status), 124);
        // The log prefix is built from the row name, so "json" and "archive" must match the names
        // the status requests log under.
        EXPECT_TRUE(contains(log_since_mark(), std::string("'get_") + r.name));
        EXPECT_TRUE(contains(log_since_mark(), "_status' error=124"));
    }
}

// The stop command, given from a second thread, ends either wait at once with -9.
class CameraWaitsThreaded : public CameraTest {
protected:
    // Runs the command on a second thread and waits until two polls have arrived, so the wait loop
    // is surely running, then sends stop from this thread. The command must return -9 within a
    // second of the stop. A later beep must succeed, showing the device is no longer busy.
    void stop_while(CommandType command, std::uint8_t poll_op) {
        auto running = std::async(std::launch::async, [&] { return run(command); });
        ASSERT_TRUE(wait_until([&] { return frames_with(scale(), poll_op).size() >= 2; }));
        const auto stopped_at = std::chrono::steady_clock::now();
        EXPECT_EQ(dev->do_command(cmd::stop_command), 0);
        // The five-second bound keeps a stuck command from hanging the test, and the future is
        // read before this method returns.
        ASSERT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(running.get(), -9);
        EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, std::chrono::seconds(1));
        EXPECT_EQ(run(cmd::beep), 0);  // the device is free again
    }
};

TEST_F(CameraWaitsThreaded, StopEndsTheRecognitionWait) {
    // A script of 100000 running polls does not end within the test, so only the stop can end this
    // wait.
    camera([](emu::camera_state& c) { c.recognition_running_polls = 100000; });
    stop_while(cmd::start_prediction, status_op);
}

TEST_F(CameraWaitsThreaded, StopEndsTheFactoryResetWait) {
    // A status that stays at 1 keeps the reset waiting. At 500 tries with at least 400 ms between
    // polls, that is about 200 s, so the stop is what ends it.
    camera([](emu::camera_state& c) { c.reset_statuses = {1}; });
    stop_while(cmd::vistrel_factory_reset, reset_status_op);
}
