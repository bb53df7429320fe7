// Beep, zero, tare and reload: their frames on the wire, their failure lines, the optional tare,
// and group mode with one scale that does not answer.

#include <functional>

#include "services/services_fixture.h"

using services_fixture::contains;
using fixture::transport;

namespace {

// counter points at the emulated scale's tally for the action, which count() reads. The failure
// line of reload has a different form from the others, without quotes or "error=".
struct action {
    CommandType command;
    emu::bytes opcode;
    std::string start;
    std::string failure;  // followed by the code
    int emu::scale_state::*counter;
};

// One shared table for the looped tests. opcode selects which request set_fault acts on.
const std::vector<action>& actions() {
    static const std::vector<action> rows = {
        {cmd::beep, {0x13}, "'beep' start", "'beep' error=", &emu::scale_state::beeps},
        {cmd::set_zero, {0x30}, "'set_zero' start", "'set_zero' error=", &emu::scale_state::zero_calls},
        {cmd::set_tare, {0x31}, "'set_tare' start", "'set_tare' error=", &emu::scale_state::tare_calls},
        {cmd::reload_front_application, {0xB8}, "'reload_front_application' start", "reload_front_application ", &emu::scale_state::reloads},
    };
    return rows;
}

}  // namespace

class ScaleActionsTest : public services_fixture::test {
protected:
    int count(std::size_t scale, int emu::scale_state::*counter) {
        return emulator->at(scale).with_state([&](emu::scale_state& s) { return s.*counter; });
    }
};

// Runs the same tests over UDP, TCP and a TCP link that is kept open.
class ScaleActionsOverTransport : public ScaleActionsTest, public ::testing::WithParamInterface<transport> {};

// Frames as the request layout gives them; "1234" is 31 32 33 34 on the wire.
TEST_P(ScaleActionsOverTransport, FramesOnTheWire) {
    struct row {
        const char* name;
        std::function<void()> inputs;
        CommandType command;
        emu::bytes frame;
        int emu::scale_state::*counter;
    };
    // Every frame is 0x02, a length, the opcode and the password, except the beep, which has only
    // its opcode. A given tare adds four little-endian bytes, so 1500 = 0x05DC is DC 05 00 00, -1
    // is FF FF FF FF, and the length becomes 0x09. With no tare, the field is left out.
    const row rows[] = {
        {"beep", [] {}, cmd::beep, {0x02, 0x01, 0x13}, &emu::scale_state::beeps},
        {"zero", [] {}, cmd::set_zero, {0x02, 0x05, 0x30, 0x31, 0x32, 0x33, 0x34}, &emu::scale_state::zero_calls},
        {"tare 1500", [&] { set_int(param::Tare, 1500); }, cmd::set_tare,
         {0x02, 0x09, 0x31, 0x31, 0x32, 0x33, 0x34, 0xDC, 0x05, 0x00, 0x00}, &emu::scale_state::tare_calls},
        {"tare -1", [&] { set_int(param::Tare, -1); }, cmd::set_tare,
         {0x02, 0x09, 0x31, 0x31, 0x32, 0x33, 0x34, 0xFF, 0xFF, 0xFF, 0xFF}, &emu::scale_state::tare_calls},
        {"tare 0x12345678", [&] { set_int(param::Tare, 0x12345678); }, cmd::set_tare,
         {0x02, 0x09, 0x31, 0x31, 0x32, 0x33, 0x34, 0x78, 0x56, 0x34, 0x12}, &emu::scale_state::tare_calls},
        {"tare absent", [] {}, cmd::set_tare, {0x02, 0x05, 0x31, 0x31, 0x32, 0x33, 0x34}, &emu::scale_state::tare_calls},
        {"reload", [] {}, cmd::reload_front_application, {0x02, 0x05, 0xB8, 0x31, 0x32, 0x33, 0x34}, &emu::scale_state::reloads},
    };
    open_scales(1, GetParam());
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        emulator->at(0).clear_frames();
        // The counters last across rows, so each row compares against its own starting value.
        const int before = count(0, r.counter);
        r.inputs();
        EXPECT_EQ(run(r.command), 0);
        const auto frames = emulator->at(0).frames();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].frame, r.frame);
        EXPECT_EQ(count(0, r.counter), before + 1);
        // None of these actions writes an output parameter.
        EXPECT_TRUE(dev_access::outputs(*dev).empty());
    }
}

// Two scales: each request reaches both; one silent scale makes -111 with -1 for it and 0 for the other.
TEST_P(ScaleActionsOverTransport, GroupModeWithOneSilentScale) {
    open_scales(2, GetParam());
    const std::string first = emulator->at(0).address(), second = emulator->at(1).address();
    for (const auto& a : actions()) {
        SCOPED_TRACE(a.command);
        emulator->at(0).clear_frames();
        emulator->at(1).clear_frames();
        const int before0 = count(0, a.counter), before1 = count(1, a.counter);

        EXPECT_EQ(run(a.command), 0);
        EXPECT_EQ(dev->command_results(), (std::map<std::string, int>{{first, 0}, {second, 0}}));

        // Scale 1 gives no answer to one request of this opcode. Its result becomes -1, and the
        // total becomes -111.
        emulator->at(1).set_fault(a.opcode, {emu::fault_kind::silence, 0, 1});
        mark_log();
        EXPECT_EQ(run(a.command), -111);
        EXPECT_EQ(dev->command_results(), (std::map<std::string, int>{{first, 0}, {second, -1}}));
        EXPECT_TRUE(contains(log_since_mark(), a.failure + "-111"));

        // Two frames per scale over both runs means the silent scale is not asked a second time.
        EXPECT_EQ(emulator->at(0).frames().size(), 2u);
        EXPECT_EQ(emulator->at(1).frames().size(), 2u);
        EXPECT_EQ(count(0, a.counter), before0 + 2);
        // The silent scale still did the work; only its answer was lost.
        EXPECT_EQ(count(1, a.counter), before1 + 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, ScaleActionsOverTransport,
                         ::testing::Values(transport::udp, transport::tcp, transport::kept_open),
                         services_fixture::transport_name);

// Entry and failure lines with the scale's own status codes.
TEST_F(ScaleActionsTest, FailureCodesAndLogLines) {
    start_scales(1);
    for (const auto& a : actions()) {
        SCOPED_TRACE(a.command);
        mark_log();
        EXPECT_EQ(run(a.command), 0);
        std::string log = log_since_mark();
        EXPECT_TRUE(contains(log, a.start));
        EXPECT_FALSE(contains(log, a.failure));

        emulator->at(0).set_fault(a.opcode, {emu::fault_kind::status, 150, 1});
        mark_log();
        EXPECT_EQ(run(a.command), 150);
        log = log_since_mark();
        EXPECT_TRUE(contains(log, a.start));
        EXPECT_TRUE(contains(log, a.failure + "150"));
        EXPECT_EQ(dev->command_results()[emulator->at(0).address()], 150);
    }
}

// Only the beep goes without the password part, so a wrong password stops every other action.
TEST_F(ScaleActionsTest, WrongPasswordStopsAllButTheBeep) {
    // A fresh emulator is listed with the password 9999, so the passwords on the two sides differ.
    // The timeout is cut to 1 so that the failing runs end quickly.
    emulator = std::make_unique<emu::scale_emulator>(emu::options{});
    list_scale(emulator->at(0), transport::tcp, "9999");
    dev_access::timeout(*dev) = 1;
    for (const auto& a : actions()) {
        SCOPED_TRACE(a.command);
        const int before = count(0, a.counter);
        // Every action except the beep returns 122 and leaves its counter unchanged.
        EXPECT_EQ(run(a.command), a.command == cmd::beep ? 0 : 122);
        EXPECT_EQ(count(0, a.counter), before + (a.command == cmd::beep ? 1 : 0));
    }
}

TEST_F(ScaleActionsTest, TareOfAnotherKindIsRefusedBeforeSending) {
    start_scales(1);
    const std::vector<std::function<void()>> wrong = {
        [&] { set_str(param::Tare, "1500"); },
        [&] { set_bytes(param::Tare, fixture::bytes_of({0xDC, 0x05})); },
    };
    for (const auto& give : wrong) {
        give();
        mark_log();
        // A tare given as a string or as bytes ends with -8 before any frame is sent, and no error
        // line is written.
        EXPECT_EQ(run(cmd::set_tare), -8);
        EXPECT_TRUE(emulator->at(0).frames().empty());
        EXPECT_EQ(count(0, &emu::scale_state::tare_calls), 0);
        EXPECT_FALSE(contains(log_since_mark(), "'set_tare' error="));
    }
}

TEST_F(ScaleActionsTest, NoScaleListed) {
    for (const auto& a : actions()) {
        SCOPED_TRACE(a.command);
        mark_log();
        // With no scale listed, each action returns -1 and writes its failure line with that code.
        EXPECT_EQ(run(a.command), -1);
        EXPECT_TRUE(contains(log_since_mark(), a.failure + "-1"));
    }
}
