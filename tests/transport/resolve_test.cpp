/*
 * Checks the address handling shared by the three clients. A host or port that cannot become an
 * IPv4 endpoint must throw from the constructor with a message starting "resolve", leaving no work
 * queued and making no callback. A numeric host and port must pass through unchanged. masked_dump
 * must show masked bytes as stars and stop after 100 bytes.
 */
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client_test_support.h"
#include "transport/client_common.h"
#include "transport/kept_open_tcp_client.h"
#include "transport/tcp_client.h"
#include "transport/udp_client.h"

using namespace test;

namespace {

// IPv4 only, and nothing here may reach a name server: numeric hosts, local service names.
TEST(ClientAddress, UnusableAddressesThrowBeforeAnythingIsSent) {
    struct address_case {
        std::string host;
        std::string port;
    };
    // Two IPv6 addresses, an unknown service name and two ports above 65535; each case must fail
    // in every client.
    const std::vector<address_case> cases = {
        {"::1", "5001"},
        {"fe80::1", "5001"},
        {"127.0.0.1", "no-such-service-here"},
        {"127.0.0.1", "65536"},
        {"127.0.0.1", "123456"},
    };
    boost::asio::io_context io;
    const std::chrono::milliseconds timeout = step_timeout;
    reply_catcher catcher;
    const byte_buffer message = bytes({0x02, 0x01, 0x11});
    // Each lambda only constructs a client and discards it; the io_context is not run until the
    // final poll.
    const std::vector<std::function<void(const address_case&)>> clients = {
        [&](const address_case& c) { tcp_client(io, c.host, c.port, timeout, message, catcher.callback(), true); },
        [&](const address_case& c) { udp_client(io, c.host, c.port, timeout, message, catcher.callback(), true); },
        [&](const address_case& c) { kept_open_tcp_client(io, c.host, c.port, timeout, true); },
    };
    for (const auto& c : cases) {
        for (std::size_t k = 0; k < clients.size(); ++k) {
            SCOPED_TRACE(c.host + " " + c.port + " client " + std::to_string(k));
            try {
                clients[k](c);
                ADD_FAILURE() << "no exception";
            } catch (const std::exception& ex) {
                // rfind at position 0 checks that the message starts with "resolve".
                EXPECT_EQ(std::string(ex.what()).rfind("resolve", 0), 0u) << ex.what();
            }
        }
    }
    // poll returns how many handlers it ran, so zero means none of the failed constructions left
    // work behind.
    EXPECT_EQ(io.poll(), 0u);  // no operation was started
    EXPECT_EQ(catcher.calls, 0);
}

TEST(ClientAddress, NumericAddressAndPortAreTakenAsTheyAre) {
    boost::asio::io_context io;
    const auto target = transport::resolve_ipv4(io, "127.0.0.9", "5001", false);
    EXPECT_EQ(target.address.to_string(), "127.0.0.9");
    EXPECT_EQ(target.port, 5001);
}

TEST(MaskedDump, MaskedBytesShowAsStarsWithinTheFirstHundred) {
    byte_buffer message;
    // Byte i holds the value i, so the expected hex text can be built from indices alone.
    for (int i = 0; i < 120; ++i) message.push_back(static_cast<std::byte>(i));
    const auto hex = [&](int from, int to) {
        std::string s;
        static const char digits[] = "0123456789ABCDEF";
        for (int i = from; i < to; ++i) s += std::string{digits[i >> 4], digits[i & 15], ' '};
        return s;
    };
    const auto stars = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "** ";
        return s;
    };
    struct mask_case {
        std::size_t size;
        log_mask mask;
        std::string dump;
    };
    // Each mask is an offset and a length. On 9 bytes, {7, 4} masks only offsets 7 and 8. On 120
    // bytes, {4, size_t(-1)} masks from offset 4 on, giving 96 stars before the 100-byte cutoff.
    const std::vector<mask_case> cases = {
        {9, {}, hex(0, 9)},
        {9, {3, 4}, hex(0, 3) + stars(4) + hex(7, 9)},
        {9, {0, 9}, stars(9)},
        {9, {7, 4}, hex(0, 7) + stars(2)},            // mask runs past the end
        {9, {20, 4}, hex(0, 9)},                      // mask wholly past the end
        {120, {98, 4}, hex(0, 98) + stars(2)},        // the dump stops at 100 bytes
        {120, {4, static_cast<std::size_t>(-1)}, hex(0, 4) + stars(96)},
        {0, {0, 4}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const byte_buffer part(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(c.size));
        EXPECT_EQ(transport::masked_dump(part, c.mask), c.dump);
    }
}

}  // namespace
