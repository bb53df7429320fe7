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
#include "utils/byte_cursor.h"
#include "utils/device_utils.h"

namespace transport {
namespace {

constexpr std::size_t dump_limit = 100;

bool parse_port(const std::string& text, std::uint16_t& port) {
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    unsigned long value = std::stoul(text);
    if (value > 65535) return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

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
    if (!port_is_number && !port.empty() && port.find_first_not_of("0123456789") == std::string::npos)
        return fail("port out of range");

    using flags = boost::asio::ip::resolver_base;
    auto query_flags = flags::address_configured;
    if (!v4_error) query_flags = query_flags | flags::numeric_host;
    if (port_is_number) query_flags = query_flags | flags::numeric_service;
    ipv4_target target;
    boost::system::error_code ec;
    const bool found = udp ? resolve_with(io, boost::asio::ip::udp::v4(), host, port, query_flags, target, ec)
                           : resolve_with(io, boost::asio::ip::tcp::v4(), host, port, query_flags, target, ec);
    if (!found) return fail(ec ? error_text(ec) : "no IPv4 address");
    return target;
}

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
    const std::size_t from = std::min(mask.offset, shown);
    const std::size_t to = from + std::min(mask.length, shown - from);
    const std::size_t tail_from = message.size() - std::min(mask.tail, message.size());
    std::string text;
    for (std::size_t i = 0; i < shown; ++i)
        text += (i >= from && i < to) || i >= tail_from ? std::string("** ") : device_utils::hex_dump(message.data() + i, 1, 1);
    return text;
}

void log_request(const std::string& address, std::size_t bytes_sent, const byte_buffer& message, log_mask mask) {
    Logger::i("REQUEST FOR " + address + ": (" + std::to_string(bytes_sent) + " bytes) " + masked_dump(message, mask));
}

void log_reply(const std::string& address, const byte_buffer& reply) {
    Logger::i("RESPONSE FOR " + address + ": (" + std::to_string(reply.size()) + " bytes) " +
              device_utils::hex_dump(reply, dump_limit));
}

void log_timeout(const std::string& address) {
    Logger::e("RESPONSE FOR " + address + ": timeout is done!");
}

size_step after_size_read(const boost::system::error_code& ec, std::size_t bytes_read, const std::byte* length_bytes,
                          std::size_t capacity, const std::string& address, bool verbose, std::size_t& size) {
    if (ec == boost::asio::error::operation_aborted) {
        Logger::e("READ MESSAGE SIZE FOR " + address + ": error in handle_receive_from " + error_text(ec));
        return size_step::failed_keep_socket;
    }
    if (ec || bytes_read < 4) {
        Logger::e("READ MESSAGE SIZE FOR " + address + ": error in handle_read_message_size " + error_text(ec));
        return size_step::failed_close_socket;
    }
    const byte_buffer length(length_bytes, length_bytes + 4);
    byte_cursor cursor(length);
    const std::int32_t announced = device_utils::parse_int32_from_byte_array_le(cursor);
    if (verbose)
        Logger::i("READ MESSAGE SIZE FOR FOR " + address + ": (" + std::to_string(4) + " bytes) " +
                  std::to_string(announced));
    // A reply that cannot be read whole is no reply: its tail would stay on the wire as the next "length".
    if (announced < 0 || static_cast<std::uint32_t>(announced) > capacity) {
        Logger::e("READ MESSAGE SIZE FOR " + address + ": invalid message size " + std::to_string(announced));
        return size_step::failed_close_socket;
    }
    size = static_cast<std::size_t>(announced);
    return size_step::read_reply;
}

bool after_failed_reply(const boost::system::error_code& ec, const std::string& address) {
    Logger::e("RESPONSE FOR " + address + ": error in handle_receive_from " + error_text(ec));
    return ec != boost::asio::error::operation_aborted;
}

void step_timer::arm(int seconds, std::function<void()> on_expiry) {
    armed_ = true;
    const std::uint64_t generation = ++generation_;
    timer_.expires_after(std::chrono::seconds(seconds));
    timer_.async_wait([this, generation, on_expiry = std::move(on_expiry)](const boost::system::error_code& ec) {
        if (ec == boost::asio::error::operation_aborted || generation != generation_ || !armed_) return;
        armed_ = false;
        on_expiry();
    });
}

void step_timer::disarm() {
    armed_ = false;
    timer_.cancel();
}

}  // namespace transport
