#pragma once
// The common body of the one-shot clients: connect, send the one request, wait for the one reply,
// hand it over. `Derived` supplies send_front() and read_reply(); `Protocol` is TCP or UDP.

#include <array>
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>

#include "log/logger.h"
#include "transport/client_common.h"

namespace transport {

template <class Derived, class Protocol, std::size_t Capacity>
struct one_shot_client : std::enable_shared_from_this<Derived> {
    one_shot_client(boost::asio::io_context& io, const std::string& host, const std::string& port, std::chrono::milliseconds timeout,
                    const response_callback& callback, bool verbose, log_mask mask, bool udp)
        : timeout_(timeout), io_context_(io), socket_(io), callback_(callback), timer_(io), verbose_(verbose),
          mask_(mask) {
        const ipv4_target target = resolve_ipv4(io, host, port, udp);
        endpoint_ = typename Protocol::endpoint(target.address, target.port);
        address_ = target.address.to_string();
    }

    void start(const byte_buffer& message) {
        send_queue_.push_back(message);
        set_timer();
        socket_.async_connect(endpoint_, [self = this->shared_from_this()](const boost::system::error_code& ec) {
            self->handle_connect(ec);
        });
    }

    // The owner is gone: nothing may reach its callback or its log any more.
    void abandon() {
        abandoned_ = true;
        callback_ = nullptr;
        timer_.disarm();
        close();
    }

    void set_timer() {
        timer_.arm(timeout_, [self = this->shared_from_this()] { self->timeout_handler(); });
    }

    void timeout_handler() {
        log_timeout(address_);
        close();
    }

    // A connect that failed is reported as the failed send it leads to, with the connect's own reason.
    void handle_connect(const boost::system::error_code& ec) {
        timer_.disarm();
        if (abandoned_) return;
        if (ec) {
            handle_send_to(ec, 0);
            return;
        }
        if (send_queue_.empty()) return;
        set_timer();  // a scale that stops reading must not hold the send forever
        static_cast<Derived*>(this)->send_front();
    }

    void handle_send_to(const boost::system::error_code& ec, std::size_t bytes_sent) {
        timer_.disarm();
        if (abandoned_) return;
        if (ec) {
            Logger::e("REQUEST FOR " + address_ + ": error in handle_send_to " + error_text(ec));
            close();
            return;
        }
        if (verbose_) log_request(address_, bytes_sent, send_queue_.front(), mask_);
        send_queue_.pop_front();
        set_timer();
        static_cast<Derived*>(this)->read_reply();
    }

    void handle_receive_from(const boost::system::error_code& ec, std::size_t bytes_read) {
        timer_.disarm();
        if (abandoned_) return;
        if (ec) {
            if (after_failed_reply(ec, address_)) close();
            return;
        }
        if (!callback_) return;
        const byte_buffer reply(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(bytes_read));
        if (verbose_) log_reply(address_, reply);
        const response_callback callback = std::move(callback_);
        callback_ = nullptr;  // one reply per exchange
        callback(reply, address_);
    }

    void close() {
        boost::system::error_code ignored;
        socket_.close(ignored);
    }

    std::chrono::milliseconds timeout_;
    std::array<std::byte, Capacity> buffer_{};
    boost::asio::io_context& io_context_;
    typename Protocol::socket socket_;
    typename Protocol::endpoint endpoint_;
    std::deque<byte_buffer> send_queue_;
    response_callback callback_;
    step_timer timer_;
    bool verbose_;
    log_mask mask_;
    std::string address_;
    bool abandoned_ = false;
};

}  // namespace transport
