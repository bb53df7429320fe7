/*
 * Turns a host and port text into one IPv4 endpoint, builds the hex log lines of an exchange with
 * masked bytes, and keeps the per-client step deadline. resolve_ipv4 takes a dotted address with a
 * numeric port as it is, sends anything else to the system resolver, and throws when no IPv4
 * endpoint results. step_timer runs at most one asynchronous wait at a time: arm only moves the
 * deadline while a wait runs, and the wait keeps waiting until the latest deadline has passed.
 */
#include "transport/client_common.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

#include <boost/asio/error.hpp>
#include <boost/asio/ip/address_v6.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

#include "log/logger.h"
#include "utils/device_utils.h"

namespace transport {
namespace {

constexpr std::size_t dump_limit = 100;

// Only one to five ASCII digits reach stoul, so it never meets a sign or space and cannot
// overflow; "70000" passes the digit test and fails the range check.
bool parse_port(const std::string& text, std::uint16_t& port) {
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    unsigned long value = std::stoul(text);
    if (value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

// Returns the first IPv4 entry of the results; if every entry is IPv6, it returns false with ec
// still clear, which the caller reports as "no IPv4 address".
template <class Protocol>
bool resolve_with(boost::asio::io_context& io, const Protocol& protocol, const std::string& host,
                  const std::string& port, boost::asio::ip::resolver_base::flags flags, ipv4_target& out,
                  boost::system::error_code& ec) {
    typename Protocol::resolver resolver(io);
    auto results = resolver.resolve(protocol, host, port, flags, ec);
    if (ec) return false;
    for (const auto& entry : results) {
        const auto endpoint = entry.endpoint();
        if (endpoint.address().is_v4()) {
            out = {endpoint.address().to_v4(), endpoint.port()};
            return true;
        }
    }
    return false;
}

}  // namespace

ipv4_target resolve_ipv4(boost::asio::io_context& io, const std::string& host, const std::string& port, bool udp) {
    // Declared to return ipv4_target so each failure reads as return fail(...), though it always
    // throws.
    const auto fail = [&](const std::string& why) -> ipv4_target {
        throw std::runtime_error("resolve " + host + ":" + port + ": " + why);
    };
    boost::system::error_code v4_error;
    const auto address = boost::asio::ip::make_address_v4(host, v4_error);
    std::uint16_t numeric_port = 0;
    const bool port_is_number = parse_port(port, numeric_port);
    if (!v4_error && port_is_number) return {address, numeric_port};

    // Scales speak IPv4 only; an IPv6 text must not reach the name service as if it were a host name.
    boost::system::error_code v6_error;
    boost::asio::ip::make_address_v6(host, v6_error);
    if (!v6_error) return fail("not an IPv4 address");
    // A port made only of digits that parse_port refused is too long or above 65535, such as
    // "99999"; it is reported here, not looked up as a service name.
    if (!port_is_number && !port.empty() && port.find_first_not_of("0123456789") == std::string::npos)
        return fail("port out of range");

    using flags = boost::asio::ip::resolver_base;
    auto query_flags = flags::address_configured;
    // Both flags are never set together, since that case returned above: a dotted host here comes
    // with a service name, and a numeric port with a host name.
    if (!v4_error) query_flags = query_flags | flags::numeric_host;
    if (port_is_number) query_flags = query_flags | flags::numeric_service;
    ipv4_target target;
    boost::system::error_code ec;
    const bool found = udp ? resolve_with(io, boost::asio::ip::udp::v4(), host, port, query_flags, target, ec)
                           : resolve_with(io, boost::asio::ip::tcp::v4(), host, port, query_flags, target, ec);
    if (!found) return fail(ec ? error_text(ec) : "no IPv4 address");
    return target;
}

// ec.message() or the conversion may throw; the raw text is returned instead, and it is empty if
// message() itself threw.
std::string error_text(const boost::system::error_code& ec) {
    std::string raw;
    try {
        raw = ec.message();
        return device_utils::convert_ansi_to_utf8(raw);
    } catch (...) {
        return raw;
    }
}

std::string masked_dump(const byte_buffer& message, log_mask mask) {
    const std::size_t shown = std::min(message.size(), dump_limit);
    // The masked range is clipped to the shown window, but the tail counts from the end of the
    // whole message. With 20 bytes, offset 5, length 4 and tail 2, bytes 5-8 and 18-19 become
    // "**". With 150 bytes, the tail lies past the window and none of it shows.
    const std::size_t from = std::min(mask.offset, shown);
    const std::size_t to = from + std::min(mask.length, shown - from);
    const std::size_t tail_from = message.size() - std::min(mask.tail, message.size());
    std::string text = device_utils::hex_dump(message, shown);
    for (std::size_t i = 0; i < shown; ++i)
        if ((i >= from && i < to) || i >= tail_from) text.replace(3 * i, 2, "**");
    return text;
}

void log_request(const std::string& address, std::size_t bytes_sent, const byte_buffer& message, log_mask mask) {
    if (!Logger::enabled(Logger::info)) return;
    Logger::i("REQUEST FOR " + address + ": (" + std::to_string(bytes_sent) + " bytes) " + masked_dump(message, mask));
}

void log_reply(const std::string& address, const byte_buffer& reply) {
    if (!Logger::enabled(Logger::info)) return;
    Logger::i("RESPONSE FOR " + address + ": (" + std::to_string(reply.size()) + " bytes) " +
              device_utils::hex_dump(reply, dump_limit));
}

void log_timeout(const std::string& address) {
    Logger::e("RESPONSE FOR " + address + ": timeout is done!");
}

void step_timer::arm(std::chrono::milliseconds timeout, std::function<void()> on_expiry) {
    armed_ = true;
    deadline_ = std::chrono::steady_clock::now() + timeout;
    // While a wait runs, the new on_expiry is dropped and only the deadline moves: the wait wakes
    // at the old deadline, sees the later one and waits on.
    if (!waiting_) wait(std::move(on_expiry));
}

void step_timer::wait(std::function<void()> on_expiry) {
    waiting_ = true;
    const std::uint64_t generation = ++generation_;
    timer_.expires_at(deadline_);
    timer_.async_wait([this, generation, on_expiry = std::move(on_expiry)](const boost::system::error_code& ec) mutable {
        if (generation != generation_) return;
        waiting_ = false;
        if (ec == boost::asio::error::operation_aborted || !armed_) return;
        // The deadline was moved by a later arm, so the same action waits again.
        if (std::chrono::steady_clock::now() < deadline_) return wait(std::move(on_expiry));
        armed_ = false;
        on_expiry();
    });
}

void step_timer::stop() {
    armed_ = false;
    if (!waiting_) return;
    waiting_ = false;
    // Bumping the generation makes the cancelled handler return at once, before it could clear
    // waiting_ for a wait started after this stop.
    ++generation_;
    timer_.cancel();
}

}  // namespace transport
