// The scale list, connect and disconnect, the connection mode and the root folder.

#include <filesystem>

#include "support/driver_fixture.h"

using fixture::bytes_of;
using fixture::driver_test;
using fixture::transport;

class ConnectTest : public driver_test {
protected:
    // Points the parameters at one emulated scale, with protocol 1 and a fixed admin password of
    // "1234".
    void set_scale_params(const emu::scale& s) {
        set_str(param::Ip, s.address());
        set_str(param::Port, std::to_string(s.port()));
        set_str(param::AdminPassword, "1234");
        set_int(param::Protocol, 1);
    }
};

TEST_F(ConnectTest, AddingTheSameAddressTwiceIsRefused) {
    start_scales(1);
    // The address is already listed: a different port and password do not make it new, so the call
    // answers -109 and the list keeps one entry.
    set_str(param::Ip, emulator->at(0).address());
    set_str(param::Port, "1");
    set_str(param::AdminPassword, "0000");
    set_int(param::Protocol, 0);
    EXPECT_EQ(run(cmd::add_ip_to_list), -109);
    EXPECT_EQ(dev_access::scales(*dev).size(), 1u);
}

TEST_F(ConnectTest, AddingNeedsAllThreeTexts) {
    set_str(param::Ip, "127.0.0.1");
    set_str(param::Port, "1");
    // AdminPassword is missing, so the call answers -7.
    EXPECT_EQ(run(cmd::add_ip_to_list), -7);
    set_str(param::Ip, "127.0.0.1");
    set_str(param::Port, "1");
    // Given as an int instead of text, the password makes the call answer -8; neither attempt adds
    // a scale.
    set_int(param::AdminPassword, 1234);
    EXPECT_EQ(run(cmd::add_ip_to_list), -8);
    EXPECT_TRUE(dev_access::scales(*dev).empty());
}

TEST_F(ConnectTest, ClearLogsSizeZero) {
    start_scales(2);
    mark_log();
    EXPECT_EQ(run(cmd::clear_ip_list), 0);
    EXPECT_TRUE(dev_access::scales(*dev).empty());
    // The log records the list size after clearing.
    EXPECT_NE(log_since_mark().find("clear_ip_list ip_address_list size = 0"), std::string::npos);
}

TEST_F(ConnectTest, ConnectWithScaleParametersReplacesTheList) {
    start_scales(3);
    // Parameters naming the second of three scales make connect replace the whole list with that
    // one scale.
    set_scale_params(emulator->at(1));
    ASSERT_EQ(run(cmd::connect), 0);
    ASSERT_EQ(dev_access::scales(*dev).size(), 1u);
    EXPECT_EQ(dev_access::scales(*dev)[0].ip, emulator->at(1).address());
    // The stored serial number is the one held in that emulated scale's state.
    EXPECT_EQ(dev_access::scales(*dev)[0].serial_number, emulator->at(1).with_state([](emu::scale_state& s) { return s.serial; }));
    // What the result list shows after connect are the serial-number query's results.
    auto results = dev->command_results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.begin()->second, 0);
}

TEST_F(ConnectTest, ConnectWithBadScaleParametersKeepsTheOldList) {
    start_scales(2);
    set_str(param::Ip, "127.0.0.9");
    // The port is given as an int, not text: -8 comes before any exchange, and the two listed
    // scales stay.
    set_int(param::Port, 5000);
    set_str(param::AdminPassword, "1234");
    EXPECT_EQ(run(cmd::connect), -8);
    EXPECT_EQ(dev_access::scales(*dev).size(), 2u);
}

TEST_F(ConnectTest, ConnectWithoutParametersAndEmptyListNeedsThem) { EXPECT_EQ(run(cmd::connect), -7); }

// Without all three scale texts the listed scales are used: what was given is ignored, and the log
// names the first one missing.
TEST_F(ConnectTest, ConnectWithoutAllThreeTextsUsesTheListedScales) {
    start_scales(2);
    struct row { std::vector<ParamType> given; const char* missing; };
    // Each row gives some of the texts; the first one absent is logged with its number and name.
    const row rows[] = {{{param::Ip}, "\"(2) Port\": not found!"},
                        {{param::Ip, param::Port}, "\"(3) AdminPassword\": not found!"},
                        {{param::Port, param::AdminPassword}, "\"(1) Ip\": not found!"}};
    for (const auto& r : rows) {
        // Ip gets an address no scale listens on, so connect answering 0 shows that the listed
        // scales were used.
        for (ParamType p : r.given) set_str(p, p == param::Ip ? "127.0.0.9" : "1234");
        mark_log();
        EXPECT_EQ(connect(), 0) << r.missing;
        EXPECT_NE(log_since_mark().find(r.missing), std::string::npos) << r.missing;
        ASSERT_EQ(dev_access::scales(*dev).size(), 2u) << r.missing;
        for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(dev_access::scales(*dev)[i].ip, emulator->at(i).address());
    }
}

TEST_F(ConnectTest, TimeoutIsKeptUntilChanged) {
    start_scales(1);
    // Set once. The second connect gets no timeout input, so the device keeps 3.
    set_int(param::ConnectTimeout, 3);
    ASSERT_EQ(run(cmd::connect), 0);
    EXPECT_EQ(dev_access::timeout(*dev), 3);
    ASSERT_EQ(run(cmd::connect), 0);
    EXPECT_EQ(dev_access::timeout(*dev), 3);
}

TEST_F(ConnectTest, TimeoutBelowOneSecondIsRefused) {
    start_scales(1);
    // -2147483647 - 1 spells INT_MIN, because 2147483648 does not fit an int literal. Each value
    // is refused with -104, the stored timeout stays 1 and no frame reaches the scale.
    for (int t : {0, -1, -2147483647 - 1}) {
        set_int(param::ConnectTimeout, t);
        EXPECT_EQ(run(cmd::connect), -104) << t;
        EXPECT_EQ(dev_access::timeout(*dev), 1) << t;
    }
    EXPECT_TRUE(emulator->at(0).frames().empty());
}

TEST_F(ConnectTest, FailedProtocolCheckEmptiesTheList) {
    start_scales(1, transport::udp);
    // Silence on opcode 0xAB makes the protocol check fail.
    emulator->at(0).set_fault({0xAB}, {emu::fault_kind::silence, 0, -1});
    mark_log();
    EXPECT_EQ(connect(), -1);
    EXPECT_TRUE(dev_access::scales(*dev).empty());
    EXPECT_NE(log_since_mark().find("'connect' error=-1"), std::string::npos);
    // With the list emptied, a later command fails too.
    EXPECT_EQ(run(cmd::get_serial_number), -1);
}

// Only the protocol-version request decides: when the serial-number request after it fails, connect
// still answers 0 and keeps the list, and the result list alone shows that scale's failure.
TEST_F(ConnectTest, FailedSerialNumberRequestShowsOnlyInTheResultList) {
    struct row { std::size_t scales; emu::fault f; int code; };
    // The fault hits only the last scale's 0xAE request: silence is reported as -1, a status fault
    // as its own code 122.
    const row rows[] = {{1, {emu::fault_kind::silence, 0, -1}, -1},
                        {1, {emu::fault_kind::status, 122, -1}, 122},
                        {2, {emu::fault_kind::silence, 0, -1}, -1},
                        {2, {emu::fault_kind::status, 122, -1}, 122}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.scales) + " scales, code " + std::to_string(r.code));
        // The list is cleared per row so that start_scales lists only this row's scales.
        run(cmd::clear_ip_list);
        start_scales(static_cast<int>(r.scales), transport::tcp);
        emulator->at(r.scales - 1).set_fault({0xAE}, r.f);
        EXPECT_EQ(connect(), 0);
        EXPECT_EQ(dev_access::scales(*dev).size(), r.scales);
        auto results = dev->command_results();
        EXPECT_EQ(results.size(), r.scales);
        EXPECT_EQ(results[emulator->at(r.scales - 1).address()], r.code);
        if (r.scales > 1) {
            // With two scales, the first one's result is still 0.
            EXPECT_EQ(results[emulator->at(0).address()], 0);
        }
    }
}

// Neither form asks a name server: an IPv6 text or an impossible port fails the IPv4 lookup at once.
TEST_F(ConnectTest, UnresolvableAddressFailsThroughTheProtocolCheck) {
    set_str(param::Ip, "::1");
    set_str(param::Port, "5000");
    set_str(param::AdminPassword, "1234");
    set_int(param::Protocol, 1);
    mark_log();
    // "::1" with protocol 1 answers -1000 and logs the resolve error, and the list stays empty.
    EXPECT_EQ(run(cmd::connect), -1000);
    EXPECT_TRUE(dev_access::scales(*dev).empty());
    EXPECT_NE(log_since_mark().find("send_command err: resolve"), std::string::npos);
    EXPECT_NE(log_since_mark().find("'connect' error=-1000"), std::string::npos);

    set_str(param::Ip, "127.0.0.1");
    // Port 99999 is beyond 65535, so the lookup fails the same way under protocol 0.
    set_str(param::Port, "99999");
    set_str(param::AdminPassword, "1234");
    set_int(param::Protocol, 0);
    EXPECT_EQ(run(cmd::connect), -1000);
}

TEST_F(ConnectTest, KeptOpenConnectOpensOneConnectionPerScaleAndDisconnectClosesThem) {
    // In kept-open mode each listed scale gets one client, and each emulator sees exactly one
    // connection.
    start_scales(2, transport::kept_open);
    mark_log();
    ASSERT_EQ(connect(), 0);
    EXPECT_EQ(dev_access::kept_open_clients(*dev).size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(emulator->at(i).connections(), 1);
        EXPECT_NE(log_since_mark().find("Connection established with " + emulator->at(i).address()), std::string::npos);
    }
    EXPECT_EQ(run(cmd::disconnect), 0);
    // Disconnect drops every client and the shared io object.
    EXPECT_TRUE(dev_access::kept_open_clients(*dev).empty());
    EXPECT_FALSE(dev_access::kept_open_io(*dev));
}

TEST_F(ConnectTest, KeptOpenConnectRefusesUdpScalesAndClosesWhatItOpened) {
    start_scales(1, transport::kept_open);
    emu::options o;
    // first_host 2 gives this emulator an address different from the first one's.
    o.first_host = 2;
    emu::scale_emulator udp_scale(o);
    list_scale(udp_scale.at(0), transport::udp);
    mark_log();
    // A single UDP scale in a kept-open list makes connect answer -1. The client already opened
    // for the TCP scale is closed, while both entries stay listed.
    EXPECT_EQ(connect(), -1);
    EXPECT_NE(log_since_mark().find("UDP not support permanent connection!"), std::string::npos);
    EXPECT_TRUE(dev_access::kept_open_clients(*dev).empty());
    EXPECT_EQ(dev_access::scales(*dev).size(), 2u);
}

TEST_F(ConnectTest, DestroyingTheDeviceClosesKeptOpenConnections) {
    start_scales(1, transport::kept_open);
    ASSERT_EQ(connect(), 0);
    mark_log();
    dev.reset();
    const std::string log = log_since_mark();
    const auto destroyed = log.find("~device");
    ASSERT_NE(destroyed, std::string::npos);
    // Destroying the device runs disconnect: "'disconnect' start" appears after "~device" in the
    // log.
    EXPECT_NE(log.find("'disconnect' start", destroyed), std::string::npos);
}

TEST_F(ConnectTest, RootFolder) {
    const std::string cwd = std::filesystem::current_path().string();
    set_bytes(param::DriverRootFolder, bytes_of("relative/dir"));
    // A relative folder is refused with -104.
    EXPECT_EQ(run(cmd::change_driver_root_folder), -104);
    set_bytes(param::DriverRootFolder, bytes_of("/srv/scales"));
    EXPECT_EQ(run(cmd::change_driver_root_folder), 0);
    EXPECT_EQ(dev_access::root_folder(*dev), bytes_of("/srv/scales"));
    // On success the folder input itself is consumed, so the next run finds none.
    EXPECT_FALSE(dev_access::inputs(*dev).count(param::DriverRootFolder));
    EXPECT_EQ(run(cmd::change_driver_root_folder), -7);
    // With no folder given, the call answers -7 and the root falls back to the current directory.
    EXPECT_EQ(dev_access::root_folder(*dev), bytes_of(cwd));
}
