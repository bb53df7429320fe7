// Identity commands: protocol check, serial numbers, versions and the scale information block.

#include "support/driver_fixture.h"

using fixture::driver_test;
using fixture::transport;

class IdentityTest : public driver_test {};

// The command returns 0 whatever the versions; the verdict stored for the scale is 0 for 0.17,
// -108 for an older minor such as 0.16 or 0.9, and -107 for a newer one such as 0.18, 0.100 or
// 1.0. The 0.100 row shows the parts are compared as numbers, since as text 0.100 would sort
// before 0.17.
TEST_F(IdentityTest, ProtocolVersionVerdictsGoToTheResultListOnly) {
    struct row { int major, minor, verdict; const char* text; };
    const row rows[] = {{0, 17, 0, "0.17"}, {0, 16, -108, "0.16"}, {0, 9, -108, "0.9"},
                        {1, 0, -107, "1.0"}, {0, 18, -107, "0.18"}, {0, 100, -107, "0.100"}};
    start_scales(1);
    for (const auto& r : rows) {
        emulator->at(0).with_state([&](emu::scale_state& s) {
            s.protocol_major = static_cast<std::uint8_t>(r.major);
            s.protocol_minor = static_cast<std::uint8_t>(r.minor);
        });
        EXPECT_EQ(run(cmd::get_tovalen_protocol_version), 0) << r.text;
        // The scale's version is written as major.minor in decimal, with no padding.
        EXPECT_EQ(out_str(param::ScaleProtocolVersion), r.text);
        EXPECT_EQ(out_str(param::DriverProtocolVersion), "0.17");
        EXPECT_EQ(dev->command_results()[emulator->at(0).address()], r.verdict) << r.text;
    }
}

// connect returns 0 and records 0 for the scale, although the protocol check on its own would
// store -108 for 0.16.
TEST_F(IdentityTest, ConnectSucceedsWithAnotherProtocolVersion) {
    start_scales(1);
    emulator->at(0).with_state([](emu::scale_state& s) { s.protocol_minor = 16; });
    EXPECT_EQ(connect(), 0);
    EXPECT_EQ(dev->command_results()[emulator->at(0).address()], 0);
    // The two versions are there to compare; the verdict is the protocol command's alone.
    EXPECT_EQ(out_str(param::ScaleProtocolVersion), "0.16");
    EXPECT_EQ(out_str(param::DriverProtocolVersion), "0.17");
}

TEST_F(IdentityTest, SerialNumbersOfOneAndOfSeveralScales) {
    start_scales(2, transport::udp);
    emulator->at(0).with_state([](emu::scale_state& s) { s.serial = "111"; });
    // The second serial is four bytes with a NUL inside; the expected 222 shows that the NUL is
    // dropped.
    emulator->at(1).with_state([](emu::scale_state& s) { s.serial = std::string("2\0" "22", 4); });
    EXPECT_EQ(run(cmd::get_serial_number), 0);
    // With several scales the output lists each one as address: serial; in list order.
    EXPECT_EQ(out_str(param::SerialNumber),
              emulator->at(0).address() + ": 111; " + emulator->at(1).address() + ": 222; ");

    // A scale that does not answer keeps its earlier serial number; the command reports -111.
    emulator->at(1).set_fault({0xAE}, {emu::fault_kind::silence, 0, 1});
    emulator->at(0).with_state([](emu::scale_state& s) { s.serial = "777"; });
    EXPECT_EQ(run(cmd::get_serial_number), -111);
    EXPECT_EQ(out_str(param::SerialNumber),
              emulator->at(0).address() + ": 777; " + emulator->at(1).address() + ": 222; ");

    // After the list is rebuilt with one scale, the output is the bare serial with no address
    // prefix.
    run(cmd::clear_ip_list);
    list_scale(emulator->at(0), transport::tcp);
    EXPECT_EQ(run(cmd::get_serial_number), 0);
    EXPECT_EQ(out_str(param::SerialNumber), "777");
}

TEST_F(IdentityTest, VersionsAndInformation) {
    start_scales(1);
    emulator->at(0).with_state([](emu::scale_state& s) {
        // The three front app version bytes are joined with dots, the model version is read as an
        // integer, and the information bytes are passed through unchanged.
        s.front_app_version = {2, 5, 11};
        s.model_version = 200;
        s.scale_information = {'{', '}'};
    });
    EXPECT_EQ(run(cmd::get_front_app_version), 0);
    EXPECT_EQ(out_str(param::FrontAppVersion), "2.5.11");
    EXPECT_EQ(run(cmd::get_model_scale_version), 0);
    EXPECT_EQ(out_int(param::ModelScaleVersion), 200);
    EXPECT_EQ(run(cmd::get_scale_information), 0);
    EXPECT_EQ(out_bytes(param::JsonScaleInformation), fixture::bytes_of("{}"));
    // An empty information block is still a success and gives an empty output.
    emulator->at(0).with_state([](emu::scale_state& s) { s.scale_information.clear(); });
    EXPECT_EQ(run(cmd::get_scale_information), 0);
    EXPECT_TRUE(out_bytes(param::JsonScaleInformation).empty());
}

// A reply too short for what a command reads gives -101 and writes nothing.
TEST_F(IdentityTest, ShortRepliesWriteNoOutputs) {
    // keep is how many payload bytes the cut reply still holds, always fewer than the command
    // reads, e.g. two of the three front app version bytes.
    struct row { CommandType command; emu::bytes opcode; int keep; ParamType output; };
    const row rows[] = {
        {cmd::get_front_app_version, {0xAC}, 2, param::FrontAppVersion},
        {cmd::get_model_scale_version, {0xAD}, 0, param::ModelScaleVersion},
        {cmd::get_scale_information, {0xFF, 0x17}, 1, param::JsonScaleInformation},
        {cmd::get_tovalen_protocol_version, {0xAB}, 1, param::ScaleProtocolVersion},
    };
    start_scales(1);
    emulator->at(0).with_state([](emu::scale_state& s) { s.scale_information = {1, 2, 3}; });
    for (const auto& r : rows) {
        emulator->at(0).set_fault(r.opcode, {emu::fault_kind::truncate_payload, r.keep, 1});
        EXPECT_EQ(run(r.command), -101) << r.command;
        // has_output false means the output was never written, not that it was written empty.
        EXPECT_FALSE(has_output(r.output)) << r.command;
    }
}

// A short answer to the protocol check or the serial number counts as a failed exchange: one scale
// gives -101, several give -111, and connect fails on it instead of succeeding without a version.
TEST_F(IdentityTest, ShortProtocolReplyFailsTheCheckAndConnect) {
    // Scale 1's protocol reply is cut to one payload byte: its result is -101, scale 0 gets 0,
    // connect returns -111, and the failed connect leaves the device's scale list empty.
    start_scales(2);
    emulator->at(1).set_fault({0xAB}, {emu::fault_kind::truncate_payload, 1, 1});
    EXPECT_EQ(connect(), -111);
    EXPECT_EQ(dev->command_results()[emulator->at(0).address()], 0);
    EXPECT_EQ(dev->command_results()[emulator->at(1).address()], -101);
    EXPECT_TRUE(dev_access::scales(*dev).empty());
}
