#pragma once
// What the three clients share: resolving, log texts, and the one timer that bounds each waiting step.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>

#include "transport/response_callback.h"

namespace transport {

// An IPv4 address and port; a numeric address is taken as it is, any other host goes to the resolver
// (IPv4, address-configured). Throws std::runtime_error beginning with "resolve" when nothing fits.
struct ipv4_target {
    boost::asio::ip::address_v4 address;
    std::uint16_t port = 0;
};
ipv4_target resolve_ipv4(boost::asio::io_context& io, const std::string& host, const std::string& port, bool udp);

// The system's message for `ec` as UTF-8; never throws.
std::string error_text(const boost::system::error_code& ec);

// Hex dump of the first 100 bytes with the masked range written as "** ".
std::string masked_dump(const byte_buffer& message, log_mask mask);

// Log lines of the exchange: a request sent, a reply taken, a step that ran out of time.
void log_request(const std::string& address, std::size_t bytes_sent, const byte_buffer& message, log_mask mask);
void log_reply(const std::string& address, const byte_buffer& reply);
void log_timeout(const std::string& address);

// One deadline per client. Every arming supersedes the previous one, and disarming makes an expiry that
// is already queued harmless, so a step that completes just as its time runs out is not cut off.
// Arming while a wait is under way only moves the deadline: the wait, when it ends, waits on to the new
// one. So the steps of one exchange share one wait instead of re-arming the clock at each step.
class step_timer {
public:
    explicit step_timer(boost::asio::io_context& io) : timer_(io) {}
    // `on_expiry` must keep its owner alive; it runs only when this arming expires while still armed.
    // Every arming of one timer must pass the same action: a wait under way keeps the one it started with.
    void arm(std::chrono::milliseconds timeout, std::function<void()> on_expiry);
    // The step is done; a wait under way stays, for the next step to reuse.
    void disarm() { armed_ = false; }
    // Also ends the wait under way, so the I/O context has nothing left to wait for.
    void stop();
    bool armed() const { return armed_; }

private:
    void wait(std::function<void()> on_expiry);

    boost::asio::steady_timer timer_;
    std::chrono::steady_clock::time_point deadline_;
    bool armed_ = false;
    bool waiting_ = false;
    std::uint64_t generation_ = 0;
};

}  // namespace transport
