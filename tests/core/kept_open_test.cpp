// A kept-open connection stays in step with its scale: after a bad, empty, late or missing reply, and
// with a stray reply waiting, every later command on the handle gets its own reply.

#include <chrono>

#include "core/command_ids.h"
#include "support/driver_fixture.h"

using fixture::driver_test;
using fixture::transport;

namespace {

class KeptOpenInStep : public driver_test {
protected:
    void SetUp() override {
        driver_test::SetUp();
        open_scales(1, transport::kept_open);
    }
    emu::scale& sc() { return emulator->at(0); }
    void set_serial(const std::string& s) {
        sc().with_state([&](emu::scale_state& st) { st.serial = s; });
    }
};

TEST_F(KeptOpenInStep, EveryLaterCommandGetsItsOwnReply) {
    struct row {
        const char* name;
        emu::fault f;
        int code;        // of the command the fault spoils
        bool reopened;   // the connection is closed at once and the next request opens another
    };
    const row rows[] = {
        {"reply sent twice", {emu::fault_kind::duplicate, 0, 1}, 0, true},
        {"size 0 before the reply", {emu::fault_kind::zero_size, 0, 1}, -1, true},
        {"late reply after the time-out", {emu::fault_kind::delay, 1300, 1}, -1, true},
        {"silence", {emu::fault_kind::silence, 0, 1}, -1, true},
        {"reply under another opcode", {emu::fault_kind::wrong_opcode, 0, 1}, -103, true},
        {"no STX", {emu::fault_kind::no_stx, 0, 1}, -102, true},
        {"wrong length byte", {emu::fault_kind::wrong_len, 0, 1}, -103, true},
        {"reply cut after three bytes", {emu::fault_kind::short_reply, 3, 1}, -101, true},
    };
    int serial = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string before = "SN-" + std::to_string(++serial);
        set_serial(before);
        const int connections = sc().connections();
        sc().set_fault({0xAE}, r.f);
        EXPECT_EQ(run(cmd::get_serial_number), r.code);
        if (r.code == 0) {
            EXPECT_EQ(out_str(param::SerialNumber), before);
        }

        // Each later request is answered with what the scale holds now, never with a reply left behind.
        for (int i = 0; i < 2; ++i) {
            const std::string now = "SN-" + std::to_string(++serial);
            set_serial(now);
            EXPECT_EQ(run(cmd::get_serial_number), 0);
            EXPECT_EQ(out_str(param::SerialNumber), now);
        }
        EXPECT_EQ(run(cmd::get_front_app_version), 0);
        EXPECT_EQ(sc().connections(), connections + (r.reopened ? 1 : 0));
    }
}

TEST_F(KeptOpenInStep, StrayReplyIsLoggedAndTheRequestGoesOnAFreshConnection) {
    sc().set_fault({0xAE}, {emu::fault_kind::duplicate, 0, 1});
    ASSERT_EQ(run(cmd::get_serial_number), 0);
    mark_log();
    const auto frames = sc().frames().size();
    EXPECT_EQ(run(cmd::get_serial_number), 0);
    EXPECT_TRUE(fixture::contains(log_since_mark(), "unread bytes on the kept-open connection, reopening it"));
    EXPECT_EQ(sc().frames().size(), frames + 1) << "the request is sent once";
}

TEST_F(KeptOpenInStep, NoWaitPastTheTimeOutPlusASecond) {
    for (auto kind : {emu::fault_kind::silence, emu::fault_kind::delay}) {
        sc().set_fault({0xAE}, {kind, 2500, 1});
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(run(cmd::get_serial_number), -1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
    EXPECT_EQ(run(cmd::get_serial_number), 0);
}

}  // namespace
