/*
 * Runs one request-reply exchange with a scale over TCP or UDP as a chain of asynchronous steps.
 * It sends the request, then reads for TCP a four-byte little-endian size and a body of that size,
 * for UDP one datagram, and ends with the request's callback and request_done. Each handler holds
 * the exchange through shared_from_this and carries the connection number that was current when
 * its step began. retire_connection bumps that number, so completions of an older connection are
 * dropped or only logged. One step_timer bounds every step; it is re-armed at each step and
 * disarmed only by a completion of the current connection.
 */
#include "transport/exchange.h"

#include <type_traits>

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "utils/byte_cursor.h"
#include "utils/device_utils.h"

namespace transport {

using boost::system::error_code;

namespace {
template <class Protocol>
constexpr bool is_tcp = std::is_same_v<Protocol, boost::asio::ip::tcp>;
}  // namespace

template <class Protocol>
exchange<Protocol>::exchange(boost::asio::io_context& io, const std::string& host, const std::string& port,
                             std::chrono::milliseconds timeout, std::size_t capacity, bool verbose)
    : timeout_(timeout), timer_(io), socket_(io), verbose_(verbose), capacity_(capacity) {
    // Resolution runs in the constructor, so a host or port that cannot be resolved throws from
    // here; the protocol decides whether a TCP or UDP lookup is made.
    const ipv4_target target = resolve_ipv4(io, host, port, !is_tcp<Protocol>);
    endpoint_ = typename Protocol::endpoint(target.address, target.port);
    address_ = target.address.to_string();
}

template <class Protocol>
void exchange<Protocol>::abandon() {
    close_connection();
    abandoned_ = true;
}

template <class Protocol>
void exchange<Protocol>::retire_connection() {
    // Handlers already queued for the old connection now fail the connection_ check, and the
    // timer's pending wait is cancelled as well.
    ++connection_;
    timer_.stop();
}

template <class Protocol>
bool exchange<Protocol>::step_completed(std::uint64_t connection) {
    // A stale completion must not disarm the timer, which may now be guarding a step of the newer
    // connection.
    if (connection != connection_) return false;
    timer_.disarm();
    return true;
}

template <class Protocol>
void exchange<Protocol>::step_failed(bool current, const std::string& line) {
    Logger::e(line);
    // A failure of an older connection is only logged; closing here would cut off the newer one.
    if (current) close_connection();
}

template <class Protocol>
void exchange<Protocol>::set_timer() {
    guarded("set_timer", false, [&] {
        // Every arming passes an equal timeout_handler action, as step_timer requires, and the
        // captured pointer keeps the exchange alive while the wait holds that action.
        timer_.arm(timeout_, [self = this->shared_from_this()] { self->timeout_handler(); });
    });
}

template <class Protocol>
void exchange<Protocol>::timeout_handler() {
    guarded("timeout_handler", false, [&] {
        log_timeout(address_);
        close_connection();
    });
}

template <class Protocol>
void exchange<Protocol>::send(const request_ptr& req) {
    set_timer();  // a scale that stops reading must not hold the send forever
    // connection_ is captured at the send; the completion compares it with the value current when
    // the completion runs.
    auto sent = [self = this->shared_from_this(), connection = connection_, req](const error_code& ec, std::size_t n) {
        self->handle_send_to(ec, n, connection, req);
    };
    if constexpr (is_tcp<Protocol>)
        boost::asio::async_write(socket_, boost::asio::buffer(req->message), std::move(sent));
    else
        socket_.async_send(boost::asio::buffer(req->message), std::move(sent));
}

template <class Protocol>
void exchange<Protocol>::handle_send_to(const error_code& ec, std::size_t bytes_sent, std::uint64_t connection,
                                        const request_ptr& req) {
    guarded("handle_send_to", true, [&] {
        // Called before the error test, so the timer is disarmed even when the send fails.
        const bool current = step_completed(connection);
        if (ec) return step_failed(current, "REQUEST FOR " + address_ + ": error in handle_send_to " + error_text(ec));
        if (!current) return;
        if (verbose_) log_request(address_, bytes_sent, req->message, req->mask);
        read_reply(connection, req);
    });
}

// TCP reads the 4-byte size first; a datagram is the reply as it is, cut to the capacity.
template <class Protocol>
void exchange<Protocol>::read_reply(std::uint64_t connection, const request_ptr& req) {
    guarded(is_tcp<Protocol> ? "read_message_size" : "read_reply", true, [&] {
        // Re-arming here only moves the deadline of the wait left from the send, which gives the
        // reply a full timeout of its own.
        set_timer();
        auto self = this->shared_from_this();
        if constexpr (is_tcp<Protocol>) {
            boost::asio::async_read(socket_, boost::asio::buffer(buffer_.data(), 4),
                                    [self, connection, req](const error_code& ec, std::size_t n) {
                                        self->handle_read_message_size(ec, n, connection, req);
                                    });
        } else {
            socket_.async_receive(boost::asio::buffer(buffer_.data(), capacity_),
                                  [self, connection, req](const error_code& ec, std::size_t n) {
                                      self->handle_receive_from(ec, n, connection, req);
                                  });
        }
    });
}

template <class Protocol>
void exchange<Protocol>::handle_read_message_size(const error_code& ec, std::size_t bytes_read,
                                                  std::uint64_t connection, const request_ptr& req) {
    guarded("handle_read_message_size", true, [&] {
        // A stale size that arrived without error is dropped silently; a stale error still reaches
        // step_failed, which then only logs it.
        if (connection != connection_ && !ec) return;
        const bool current = step_completed(connection);
        if (ec == boost::asio::error::operation_aborted)  // cut off by the time-out
            return step_failed(current, "READ MESSAGE SIZE FOR " + address_ + ": error in handle_receive_from " +
                                            error_text(ec));
        if (ec || bytes_read < 4)
            return step_failed(current, "READ MESSAGE SIZE FOR " + address_ + ": error in handle_read_message_size " +
                                            error_text(ec));
        const byte_buffer length(buffer_.begin(), buffer_.begin() + 4);
        byte_cursor cursor(length);
        // For example, the bytes 10 00 00 00 announce a 16-byte body, while FF FF FF FF reads as
        // -1 and is refused below.
        const std::int32_t announced = device_utils::parse_int32_from_byte_array_le(cursor);
        if (verbose_ && Logger::enabled(Logger::info))
            Logger::i("READ MESSAGE SIZE FOR FOR " + address_ + ": (" + std::to_string(4) + " bytes) " +
                      std::to_string(announced));
        // A reply that cannot be read whole is no reply: its tail would stay on the wire as the next "length".
        if (announced < 0 || static_cast<std::uint32_t>(announced) > capacity_)
            return step_failed(current, "READ MESSAGE SIZE FOR " + address_ + ": invalid message size " +
                                            std::to_string(announced));
        // The body read gets a fresh timeout of its own.
        set_timer();
        if constexpr (is_tcp<Protocol>) {  // always: a datagram has no size in front
            auto self = this->shared_from_this();
            // The body overwrites the size at the start of buffer_; an announced size of 0
            // completes at once with an empty reply.
            boost::asio::async_read(socket_, boost::asio::buffer(buffer_.data(), static_cast<std::size_t>(announced)),
                                    [self, connection, req](const error_code& e, std::size_t n) {
                                        self->handle_receive_from(e, n, connection, req);
                                    });
        }
    });
}

template <class Protocol>
void exchange<Protocol>::handle_receive_from(const error_code& ec, std::size_t bytes_read, std::uint64_t connection,
                                             const request_ptr& req) {
    guarded("handle_receive_from", true, [&] {
        const bool current = step_completed(connection);
        if (ec)
            return step_failed(current, "RESPONSE FOR " + address_ + ": error in handle_receive_from " + error_text(ec));
        if (!current) return;
        // Without a callback the reply is neither copied nor logged, but the step still counts as
        // done.
        if (req->callback) {
            const byte_buffer reply(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(bytes_read));
            if (verbose_) log_reply(address_, reply);
            req->callback(reply, address_);
        }
        // Checked again because the callback may have moved the exchange to another connection; in
        // that case request_done is skipped.
        if (connection == connection_) request_done(bytes_read);
    });
}

// Explicit instantiation for both protocols, so the member definitions can stay in this file.
template class exchange<boost::asio::ip::tcp>;
template class exchange<boost::asio::ip::udp>;

}  // namespace transport
