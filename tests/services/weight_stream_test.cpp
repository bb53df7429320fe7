// The live weight stream: its request on the wire, the readings and failures its logging receiver
// writes, its end states (stopped, ended by the scale's 120, by an emptied list, by an error), and
// the device changing or going away while the thread runs.

#include <chrono>

#include "core/command_ids.h"
#include "services/services_fixture.h"
#include "support/checks.h"

using fixture::transport;
using services_fixture::contains;
using fixture::wait_until;

namespace {
const emu::bytes weight_request{0x02, 0x02, 0xFF, 0x41};
const emu::bytes weight_op{0xFF, 0x41};
}  // namespace

class WeightStreamThreaded : public services_fixture::test {
protected:
    void TearDown() override {
        if (dev) run(cmd::stop_get_weight);
    }
    bool logged(const std::string& text, std::chrono::milliseconds bound = std::chrono::seconds(5)) {
        return wait_until([&] { return contains(log_since_mark(), text); }, bound);
    }
    // True when `first` was logged since the mark and `second` after it.
    bool in_order(const std::string& first, const std::string& second) {
        const std::string log = log_since_mark();
        const auto a = log.find(first);
        return a != std::string::npos && log.find(second, a + first.size()) != std::string::npos;
    }
    void set_weight(std::size_t scale, std::int16_t w) {
        emulator->at(scale).with_state([&](emu::scale_state& s) { s.record.weight = w; });
    }
    int weight_requests(std::size_t scale) {
        return emulator->at(scale).with_state([](emu::scale_state& s) { return s.camera.weight_requests; });
    }
};

class WeightStreamOverTransportThreaded : public WeightStreamThreaded, public ::testing::WithParamInterface<transport> {};

// Only the first of two listed scales is asked, with the fixed request that has no password part.
TEST_P(WeightStreamOverTransportThreaded, ReadingsFollowTheWeight) {
    open_scales(2, GetParam());
    set_weight(0, 10);
    mark_log();
    ASSERT_EQ(run(cmd::start_get_weight), 0);
    ASSERT_TRUE(logged("weight = 10\n"));
    set_weight(0, -1);
    ASSERT_TRUE(logged("weight = -1\n"));

    EXPECT_EQ(run(cmd::start_get_weight), -2);  // already running, and it keeps running
    const int asked = weight_requests(0);
    EXPECT_TRUE(wait_until([&] { return weight_requests(0) > asked; }));

    EXPECT_EQ(run(cmd::stop_get_weight), 0);
    EXPECT_TRUE(in_order("'get_weight' end", "'get_weight' stop"));
    const auto frames = emulator->at(0).frames();
    ASSERT_FALSE(frames.empty());
    for (const auto& f : frames) {
        EXPECT_EQ(f.frame, weight_request);
        EXPECT_EQ(f.tcp, GetParam() != transport::udp);
    }
    EXPECT_TRUE(emulator->at(1).frames().empty());
    const int after_stop = weight_requests(0);
    EXPECT_EQ(run(cmd::beep), 0);  // a command after the stream; the stream sends nothing more
    EXPECT_EQ(weight_requests(0), after_stop);
}

INSTANTIATE_TEST_SUITE_P(Transports, WeightStreamOverTransportThreaded,
                         ::testing::Values(transport::udp, transport::tcp, transport::kept_open),
                         services_fixture::transport_name);

TEST_F(WeightStreamThreaded, NothingToStartOrStop) {
    mark_log();
    EXPECT_EQ(run(cmd::start_get_weight), -2);
    EXPECT_EQ(run(cmd::stop_get_weight), 0);
    const std::string log = log_since_mark();
    EXPECT_TRUE(contains(log, "'get_weight' start"));
    EXPECT_FALSE(contains(log, "'get_weight' end"));
    EXPECT_TRUE(in_order("'stop_get_weight' start", "'get_weight' stop"));
}

// Every kind of failed poll is reported through the receiver and the stream goes on.
TEST_F(WeightStreamThreaded, FailedPollsAreReportedAndTheStreamGoesOn) {
    struct row {
        const char* name;
        emu::fault fault;
        std::string text;
    };
    const row rows[] = {
        {"no reply", {emu::fault_kind::silence, 0, 1}, "No connection."},
        {"reading cut short", {emu::fault_kind::truncate_payload, 3, 1}, "Invalid response length."},
        {"reply too short to check", {emu::fault_kind::short_reply, 3, 1}, "Invalid response length."},
        {"no STX", {emu::fault_kind::no_stx, 0, 1}, "Response not contain STX."},
        {"wrong length byte", {emu::fault_kind::wrong_len, 0, 1}, "Response size not match."},
        {"status 124", {emu::fault_kind::status, 124, 1}, "Invalid parameter value."},
    };
    open_scales(1, transport::tcp);
    set_weight(0, 77);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        emulator->at(0).set_fault(weight_op, r.fault);
        mark_log();
        ASSERT_EQ(run(cmd::start_get_weight), 0);
        EXPECT_TRUE(logged("error_text = Get weight error: " + r.text + "\n"));
        EXPECT_TRUE(logged("weight = 77\n"));
        EXPECT_FALSE(contains(log_since_mark(), "'get_weight' end"));
        EXPECT_EQ(run(cmd::stop_get_weight), 0);
    }
}

// A scale without the weight request answers 120: one report, the error line, and the stream ends by
// itself; the next start joins the old thread and starts anew.
TEST_F(WeightStreamThreaded, EndedByTheScale) {
    open_scales(1, transport::udp);
    emulator->at(0).set_fault(weight_op, {emu::fault_kind::status, 120, 1});
    mark_log();
    ASSERT_EQ(run(cmd::start_get_weight), 0);
    ASSERT_TRUE(logged("'get_weight' end"));
    EXPECT_TRUE(in_order("error_text = Get weight error: Unknown command.", "'get_weight' error: Unknown command."));
    EXPECT_EQ(emulator->at(0).frames().size(), 1u);  // no further poll

    set_weight(0, 5);
    mark_log();
    ASSERT_EQ(run(cmd::start_get_weight), 0);
    EXPECT_TRUE(logged("weight = 5\n"));
}

// A first scale with an unknown protocol is never contacted and reports -1 on every cycle.
TEST_F(WeightStreamThreaded, UnknownProtocolIsNeverContacted) {
    start_scales(0 + 1, transport::tcp);
    ASSERT_EQ(run(cmd::clear_ip_list), 0);
    set_str(param::Ip, emulator->at(0).address());
    set_str(param::Port, std::to_string(emulator->at(0).port()));
    set_str(param::AdminPassword, "1234");
    set_int(param::Protocol, 2);
    ASSERT_EQ(run(cmd::add_ip_to_list), 0);
    emulator->at(0).clear_frames();
    mark_log();
    ASSERT_EQ(run(cmd::start_get_weight), 0);
    EXPECT_TRUE(wait_until([&] {
        const std::string log = log_since_mark();
        const std::string line = "error_text = Get weight error: No connection.";
        const auto first = log.find(line);
        return first != std::string::npos && log.find(line, first + 1) != std::string::npos;
    }));
    EXPECT_TRUE(emulator->at(0).frames().empty());
}

// An address the client cannot take ends the stream with a report, not with a crash.
TEST_F(WeightStreamThreaded, ErrorInsideACycleEndsTheStream) {
    start_scales(1, transport::tcp);
    ASSERT_EQ(run(cmd::clear_ip_list), 0);
    set_str(param::Ip, "::1");
    set_str(param::Port, "5001");
    set_str(param::AdminPassword, "1234");
    set_int(param::Protocol, 1);
    ASSERT_EQ(run(cmd::add_ip_to_list), 0);
    mark_log();
    ASSERT_EQ(run(cmd::start_get_weight), 0);
    ASSERT_TRUE(logged("'get_weight' end"));
    EXPECT_TRUE(in_order("'get_weight' error: resolve", "'get_weight' end"));
    EXPECT_TRUE(contains(log_since_mark(), "error_text = Get weight error: resolve"));
    EXPECT_EQ(run(cmd::start_get_weight), 0);  // the ended stream does not block a new one
}

// -34 during a poll that the scale answers late returns once the thread has ended, without waiting
// the reply out, and the poll in progress is not reported.
TEST_F(WeightStreamThreaded, StopDuringAPoll) {
    open_scales(1, transport::tcp);
    emulator->at(0).set_fault(weight_op, {emu::fault_kind::delay, 3000, -1});
    ASSERT_EQ(run(cmd::start_get_weight), 0);
    ASSERT_TRUE(wait_until([&] { return emulator->at(0).frames().size() == 1; }));
    mark_log();
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(run(cmd::stop_get_weight), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1500));
    EXPECT_TRUE(in_order("'get_weight' end", "'get_weight' stop"));
    EXPECT_FALSE(contains(log_since_mark(), "weight = "));
    EXPECT_FALSE(contains(log_since_mark(), "error_text = "));
}

// Destroying the device stops the stream and joins its thread before anything of the device goes.
TEST_F(WeightStreamThreaded, DestroyWhileRunning) {
    open_scales(1, transport::udp);
    mark_log();
    ASSERT_EQ(run(cmd::start_get_weight), 0);
    ASSERT_TRUE(logged("weight = 0\n"));
    emulator->at(0).set_fault(weight_op, {emu::fault_kind::silence, 0, -1});
    const int asked = weight_requests(0);
    ASSERT_TRUE(wait_until([&] { return weight_requests(0) > asked; }));  // a poll waits for its reply
    const auto began = std::chrono::steady_clock::now();
    dev.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1500));
    EXPECT_TRUE(in_order("~device", "'get_weight' end"));
}

// Emptying the list ends the thread at its next cycle; -33 answers -2 until -34.
TEST_F(WeightStreamThreaded, ListEmptiedWhileRunning) {
    open_scales(1, transport::tcp);
    mark_log();
    ASSERT_EQ(run(cmd::start_get_weight), 0);
    ASSERT_TRUE(logged("weight = 0\n"));
    ASSERT_EQ(run(cmd::clear_ip_list), 0);
    ASSERT_TRUE(logged("'get_weight' end"));
    list_scale(emulator->at(0), transport::tcp);
    EXPECT_EQ(run(cmd::start_get_weight), -2);
    EXPECT_EQ(run(cmd::stop_get_weight), 0);
    set_weight(0, 12);
    EXPECT_EQ(run(cmd::start_get_weight), 0);
    EXPECT_TRUE(logged("weight = 12\n"));
}

// The texts of a failure follow a language switched while the stream runs; scales listed and removed
// meanwhile are taken up at the next cycle.
TEST_F(WeightStreamThreaded, LanguageAndListChangedWhileRunning) {
    open_scales(2, transport::udp);
    emulator->at(0).set_fault(weight_op, {emu::fault_kind::status, 124, -1});
    mark_log();
    ASSERT_EQ(run(cmd::start_get_weight), 0);
    ASSERT_TRUE(logged("error_text = Get weight error: Invalid parameter value.\n"));
    set_str(param::Localization, "rus");
    ASSERT_EQ(run(cmd::change_driver_lang), 0);
    EXPECT_TRUE(logged("error_text = Get weight error: Недопустимое значение параметра.\n"));

    set_weight(1, 33);
    ASSERT_EQ(run(cmd::clear_ip_list), 0);
    list_scale(emulator->at(1), transport::udp);
    // Either the stream saw the empty list and ended, or it went on with the new first scale.
    EXPECT_TRUE(wait_until([&] {
        const std::string log = log_since_mark();
        return contains(log, "'get_weight' end") || contains(log, "weight = 33\n");
    }));
}
