#include "transport/kept_open_tcp_client.h"

#include <chrono>
#include <cstdint>
#include <deque>

#include <boost/asio/ip/tcp.hpp>

#include "log/logger.h"
#include "transport/exchange.h"

using boost::asio::ip::tcp;
using boost::system::error_code;

// The connection, its queue of requests and its failures; the exchange of each request is the shared one.
struct kept_open_tcp_client::state final : transport::exchange<tcp> {
    state(boost::asio::io_context& io, const std::string& host, const std::string& port,
          std::chrono::milliseconds timeout, bool verbose)
        : exchange(io, host, port, timeout, 65536, verbose) {
        log_step_errors_ = true;  // a failing step must not leave the kept-open connection half used
    }

    void open_connection(const transport::request_ptr& first) {
        guarded("open_connection", false, [&] {
            if (socket_.is_open()) close_connection();
            if (first) send_queue_.push_back(first);
            set_timer();
            socket_.async_connect(endpoint_,
                                  [this, keep = shared_from_this(), connection = connection_](const error_code& ec) {
                                      handle_connect(ec, connection);
                                  });
        });
    }

    void handle_connect(const error_code& ec, std::uint64_t connection) {
        guarded("handle_connect", true, [&] {
            const bool current = step_completed(connection);
            if (ec) {
                if (verbose_) Logger::e("Connection with " + address_ + " not established: " + transport::error_text(ec));
                if (current) close_connection();
                return;
            }
            if (!current) return;
            if (verbose_) Logger::i("Connection established with " + address_);
            connected_ = true;
            start_next();
        });
    }

    void send_message(const transport::request_ptr& next) {
        if (!socket_.is_open()) {
            Logger::e("Attempt to send message on closed socket.");
            return;
        }
        // Bytes waiting before a request is sent are a stray reply (a scale that answered twice, or late):
        // read after this request they would be taken for its answer.
        if (!in_flight_ && send_queue_.empty()) {
            error_code ec;
            const std::size_t unread = socket_.available(ec);
            if (ec || unread > 0) {
                Logger::e("REQUEST FOR " + address_ + ": " + std::to_string(unread) +
                          " unread bytes on the kept-open connection, reopening it");
                return open_connection(next);
            }
        }
        send_queue_.push_back(next);
        start_next();
    }

    // Requests go one at a time: the next is sent once the reply of the one before has come.
    void start_next() {
        if (in_flight_ || !connected_ || send_queue_.empty()) return;
        in_flight_ = true;
        send(send_queue_.front());
    }

    void request_done(std::size_t reply_size) override {
        // An empty reply answers nothing: what the scale sends after it would be taken for the next reply.
        if (reply_size == 0) {
            Logger::e("RESPONSE FOR " + address_ + ": empty reply, the kept-open connection is closed");
            return close_connection();
        }
        send_queue_.pop_front();
        in_flight_ = false;
        start_next();
    }

    // Also drops every waiting request: none of them may go out later on another connection, where its
    // reply would be taken for another request's.
    void close_connection() override {
        guarded("close_connection", false, [&] {
            retire_connection();
            connected_ = false;
            in_flight_ = false;
            send_queue_.clear();
            if (!socket_.is_open()) return;
            error_code ignored;
            socket_.shutdown(tcp::socket::shutdown_both, ignored);
            error_code ec;
            socket_.close(ec);
            if (ec && verbose_) Logger::e("Error closing socket: " + transport::error_text(ec));
        });
    }

    bool is_open() const { return socket_.is_open(); }

    std::deque<transport::request_ptr> send_queue_;  // the front one is on the wire while in_flight_
    bool connected_ = false;
    bool in_flight_ = false;
};

kept_open_tcp_client::kept_open_tcp_client(boost::asio::io_context& io, const std::string& host,
                                           const std::string& port, std::chrono::milliseconds timeout, bool verbose)
    : state_(std::make_shared<state>(io, host, port, timeout, verbose)) {}

kept_open_tcp_client::~kept_open_tcp_client() {
    state_->abandon();
}

void kept_open_tcp_client::open_connection() {
    state_->open_connection(nullptr);
}

void kept_open_tcp_client::send_message(const byte_buffer& message, const response_callback& callback, log_mask mask) {
    state_->send_message(std::make_shared<const transport::request>(transport::request{message, callback, mask}));
}

void kept_open_tcp_client::open_connection_and_send_message(const byte_buffer& message,
                                                            const response_callback& callback, log_mask mask) {
    state_->open_connection(std::make_shared<const transport::request>(transport::request{message, callback, mask}));
}

void kept_open_tcp_client::close_connection() {
    state_->close_connection();
}

bool kept_open_tcp_client::is_open() const {
    return state_->is_open();
}
