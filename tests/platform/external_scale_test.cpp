// The driver against a scale emulator that runs as a program of its own, built for another system:
// the Linux emulator serving the Windows build under wine. PONDERLINK_EXTERNAL_SCALE names the first
// emulated scale as "address port"; without it there is nothing to talk to and the test is skipped.
#include <cstdlib>
#include <sstream>
#include <string>

#include "support/driver_fixture.h"

namespace {

using fixture::transport;

class ExternalScale : public fixture::driver_test {};

TEST_F(ExternalScale, ConnectAndSerialNumberOverEachTransport) {
    const char* where = std::getenv("PONDERLINK_EXTERNAL_SCALE");
    if (where == nullptr) GTEST_SKIP() << "PONDERLINK_EXTERNAL_SCALE is not set";
    std::istringstream in(where);
    std::string address, port;
    ASSERT_TRUE(in >> address >> port) << where;

    for (transport t : {transport::udp, transport::tcp, transport::kept_open}) {
        SCOPED_TRACE(static_cast<int>(t));
        dev = std::make_unique<device>();
        // The mode first: a command clears the input parameters when it is done.
        if (t == transport::kept_open) {
            set_int(param::ConnectionType, 1);
            ASSERT_EQ(run(cmd::change_driver_connection_type), 0);
        }
        set_str(param::Ip, address);
        set_str(param::Port, port);
        set_str(param::AdminPassword, "1234");
        set_int(param::Protocol, t == transport::udp ? 0 : 1);
        set_int(param::ConnectTimeout, 2);
        ASSERT_EQ(run(cmd::connect), 0);
        ASSERT_EQ(run(cmd::get_serial_number), 0);
        // The emulator numbers its scales SN1, SN2, ...
        EXPECT_EQ(out_str(param::SerialNumber), "SN1");
    }
}

}  // namespace
