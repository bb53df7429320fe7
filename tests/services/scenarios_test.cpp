// Scenarios: the list read in parts and rendered as one byte array, replies that lie about their
// counts, the encryption with its status polls and its bound, and the stop command ending both loops.

#include <chrono>
#include <deque>
#include <thread>

#include "core/command_context.h"
#include "core/command_ids.h"
#include "services/services_fixture.h"
#include "services/settings.h"

using fixture::bytes_of;
using services_fixture::contains;

namespace {

const emu::bytes list_request = {0x02, 0x05, 0x2E, 0x31, 0x32, 0x33, 0x34};
const emu::bytes status_request = {0x02, 0x06, 0xFF, 0x40, 0x31, 0x32, 0x33, 0x34};

emu::bytes text(const std::string& s) { return emu::bytes(s.begin(), s.end()); }
byte_buffer buffer(const std::string& s) { return fixture::bytes_of(s); }

// A list reply payload: total, count, then the entries as raw bytes.
emu::bytes part(std::uint16_t total, std::uint16_t count, const emu::bytes& entries) {
    emu::bytes out = {static_cast<std::uint8_t>(total & 0xFF), static_cast<std::uint8_t>(total >> 8),
                      static_cast<std::uint8_t>(count & 0xFF), static_cast<std::uint8_t>(count >> 8)};
    out.insert(out.end(), entries.begin(), entries.end());
    return out;
}

emu::bytes join(const emu::bytes& a, const emu::bytes& b) {
    emu::bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Two entries written by hand: state 1, name A, description a; state 0, name B, no description.
const emu::bytes entry_a = {0x01, 0x01, 0x41, 0x01, 0x61};
const emu::bytes entry_b = {0x00, 0x01, 0x42, 0x00};
const std::string rendered_a = "1\"A\"a\"";
const std::string rendered_b = "0\"B\"B\"";

int counted(const std::string& log, const std::string& line) {
    int n = 0;
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
}

}  // namespace

class ScenariosTest : public services_fixture::test {
protected:
    // The waits of the encryption poll, shortened where a test does not measure them.
    services::settings_state& waits() {
        command_context c(*dev, *find_command(cmd::encrypt_scenario));
        return c.area_state<services::settings_state>();
    }
    void set_scenarios(std::size_t scale, std::vector<emu::scenario> list, std::size_t per_part) {
        emulator->at(scale).with_state([&](emu::scale_state& s) {
            s.settings.scenarios = std::move(list);
            s.settings.scenarios_per_part = per_part;
        });
    }
    void script(std::deque<emu::bytes> parts) {
        emulator->at(0).with_state([&](emu::scale_state& s) { s.settings.scripted_list_parts = std::move(parts); });
    }
    void busy_polls(std::size_t scale, int n) {
        emulator->at(scale).with_state([n](emu::scale_state& s) { s.settings.encrypt_busy_polls = n; });
    }
    int status_polls(std::size_t scale = 0) {
        return emulator->at(scale).with_state([](emu::scale_state& s) { return s.settings.encrypt_status_polls; });
    }
};

// Four entries in parts of two take two requests and come back in order. A description loses its
// quote bytes, a missing one is the name (without its quotes), and a state past 9 gives the byte 0x30 + state.
TEST_F(ScenariosTest, ListReadInPartsUntilTheTotal) {
    start_scales(1);
    set_scenarios(0,
                  {{1, text("Alpha"), text("Fi\"rst")},
                   {0, text("Beta"), {}},
                   {2, text("A\"B"), {}},
                   {10, text("X"), text("Y")}},
                  2);
    mark_log();
    EXPECT_EQ(run(cmd::get_scenarios_list), 0);
    EXPECT_EQ(out_bytes(param::Scenarios), buffer("1\"Alpha\"First\"0\"Beta\"Beta\"2\"A\"B\"AB\":\"X\"Y\""));
    const auto frames = emulator->at(0).frames();
    ASSERT_EQ(frames.size(), 2u);
    for (const auto& f : frames) EXPECT_EQ(f.frame, list_request);
    EXPECT_TRUE(contains(log_since_mark(), "'get_scenarios_list' start"));
}

TEST_F(ScenariosTest, EmptyListLeavesNoOutput) {
    start_scales(1);
    EXPECT_EQ(run(cmd::get_scenarios_list), 0);
    EXPECT_FALSE(has_output(param::Scenarios));
    EXPECT_EQ(emulator->at(0).frames().size(), 1u);
}

// Replies whose counts or lengths promise more than they hold, and parts that would never reach the
// total, end the list with -101; entries of the parts before stay, nothing of the faulty part is taken.
TEST_F(ScenariosTest, RepliesThatDoNotAddUp) {
    struct row {
        const char* name;
        std::deque<emu::bytes> parts;
        int code;
        std::string scenarios;  // empty: no output
        std::size_t requests;
    };
    const row rows[] = {
        {"header cut short", {{0x01, 0x00, 0x01}}, -101, "", 1},
        {"count beyond the reply", {part(1, 1, {})}, -101, "", 1},
        {"count far beyond the reply", {part(0xFFFF, 0xFFFF, entry_a)}, -101, "", 1},
        {"name past the reply", {part(1, 1, {0x01, 0x05, 0x41, 0x42})}, -101, "", 1},
        {"description past the reply", {part(2, 2, join(entry_a, {0x01, 0x01, 0x41, 0x03, 0x78}))}, -101, "", 1},
        {"bad second part keeps the first", {part(3, 2, join(entry_a, entry_b)), part(3, 1, {})}, -101,
         rendered_a + rendered_b, 2},
        {"empty part before the total", {part(3, 2, join(entry_a, entry_b)), part(3, 0, {})}, -101,
         rendered_a + rendered_b, 2},
        {"count passes the total", {part(1, 2, join(entry_a, entry_b))}, 0, rendered_a + rendered_b, 1},
        {"total reached one by one", {part(2, 1, entry_a), part(2, 1, entry_b)}, 0, rendered_a + rendered_b, 2},
    };
    start_scales(1);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        emulator->at(0).clear_frames();
        script(r.parts);
        mark_log();
        EXPECT_EQ(run(cmd::get_scenarios_list), r.code);
        if (r.scenarios.empty())
            EXPECT_FALSE(has_output(param::Scenarios));
        else
            EXPECT_EQ(out_bytes(param::Scenarios), buffer(r.scenarios));
        EXPECT_EQ(emulator->at(0).frames().size(), r.requests);
        EXPECT_EQ(contains(log_since_mark(), "get_scenarios_list -101"), r.code == -101);
    }
}

// Sent, then 172 twice and 0: three status requests, each after a pause of 200 ms.
TEST_F(ScenariosTest, EncryptionWaitsUntilTheScaleIsDone) {
    start_scales(1);
    busy_polls(0, 2);
    set_bytes(param::Scenarios, bytes_of({0x10, 0x20, 0x30}));
    mark_log();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run(cmd::encrypt_scenario), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
    const auto frames = emulator->at(0).frames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].frame, (emu::bytes{0x02, 0x0A, 0xFF, 0x39, 0x31, 0x32, 0x33, 0x34, 0x03, 0x10, 0x20, 0x30}));
    for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i].frame, status_request);
    const std::string log = log_since_mark();
    EXPECT_EQ(counted(log, "'get_encrypt_scenario_status' start"), 3);
    EXPECT_FALSE(contains(log, "'encrypt_scenario' error="));
    EXPECT_EQ(emulator->at(0).with_state([](emu::scale_state& s) { return s.settings.encrypted; }),
              (emu::bytes{0x10, 0x20, 0x30}));
}

TEST_F(ScenariosTest, FailedStatusRequestEndsTheWait) {
    start_scales(1);
    waits().encrypt_poll_interval = std::chrono::milliseconds(1);
    busy_polls(0, 1);
    emulator->at(0).set_fault({0xFF, 0x40}, {emu::fault_kind::status, 150, 1});
    set_bytes(param::Scenarios, bytes_of({0x01}));
    mark_log();
    EXPECT_EQ(run(cmd::encrypt_scenario), 150);
    EXPECT_TRUE(contains(log_since_mark(), "'encrypt_scenario' error=150"));
    EXPECT_EQ(emulator->at(0).frames().size(), 2u);
}

// One scale still busy, the other done: the total is -111 and the per-scale codes tell which.
TEST_F(ScenariosTest, TwoScalesOneStillBusy) {
    start_scales(2);
    waits().encrypt_poll_interval = std::chrono::milliseconds(1);
    busy_polls(0, 1);
    busy_polls(1, 0);
    set_bytes(param::Scenarios, bytes_of({0x01}));
    mark_log();
    EXPECT_EQ(run(cmd::encrypt_scenario), -111);
    EXPECT_TRUE(contains(log_since_mark(), "'encrypt_scenario' error=-111"));
    EXPECT_EQ(dev->command_results(),
              (std::map<std::string, int>{{emulator->at(0).address(), 172}, {emulator->at(1).address(), 0}}));
}

// A scale that never finishes is given up on after the bound, and that is a failure.
TEST_F(ScenariosTest, EncryptionThatNeverEndsIsGivenUp) {
    start_scales(1);
    waits().encrypt_poll_interval = std::chrono::milliseconds(2);
    waits().encrypt_limit = std::chrono::milliseconds(60);
    busy_polls(0, 1000000);
    set_bytes(param::Scenarios, bytes_of({0x01}));
    mark_log();
    EXPECT_EQ(run(cmd::encrypt_scenario), -3);
    const std::string log = log_since_mark();
    EXPECT_TRUE(contains(log, "waiting at most 60 ms"));
    EXPECT_TRUE(contains(log, "still encrypting after 60 ms"));
    EXPECT_TRUE(contains(log, "'encrypt_scenario' error=-3"));
    EXPECT_GE(status_polls(), 1);
}

// The stop command from another thread ends both loops with -9.
class ScenariosStopThreaded : public ScenariosTest {
protected:
    // Gives the stop command once the scale has seen `frames` requests, from a thread of its own.
    std::thread stop_after(std::size_t frames) {
        return std::thread([this, frames] {
            fixture::wait_until([&] { return emulator->at(0).frames().size() >= frames; }, std::chrono::seconds(10));
            stop_result = dev->do_command(cmd::stop_command);
        });
    }
    std::atomic<int> stop_result{-1000};
};

TEST_F(ScenariosStopThreaded, StopEndsTheListWithWhatCameBefore) {
    start_scales(1);
    std::vector<emu::scenario> many(1000, emu::scenario{1, text("A"), text("a")});
    set_scenarios(0, many, 1);
    // Slow parts, so that the list is still being read when the stop comes.
    emulator->at(0).set_fault({0x2E}, {emu::fault_kind::delay, 10, -1});
    std::thread stopper = stop_after(3);
    const int result = run(cmd::get_scenarios_list);
    stopper.join();
    EXPECT_EQ(result, -9);
    EXPECT_EQ(stop_result.load(), 0);
    const std::size_t requests = emulator->at(0).frames().size();
    EXPECT_LT(requests, 1000u);
    const byte_buffer got = out_bytes(param::Scenarios);
    std::string whole;
    for (std::size_t i = 0; i < many.size(); ++i) whole += rendered_a;
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got, buffer(whole.substr(0, got.size())));
    EXPECT_EQ(got.size() % rendered_a.size(), 0u);
}

TEST_F(ScenariosStopThreaded, StopEndsTheEncryptionWait) {
    start_scales(1);
    waits().encrypt_poll_interval = std::chrono::milliseconds(5);
    busy_polls(0, 1000000);
    set_bytes(param::Scenarios, bytes_of({0x01}));
    std::thread stopper = stop_after(3);
    const int result = run(cmd::encrypt_scenario);
    stopper.join();
    EXPECT_EQ(result, -9);
    EXPECT_EQ(stop_result.load(), 0);
    EXPECT_GE(status_polls(), 2);
}
