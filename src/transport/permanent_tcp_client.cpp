/*
 * Keeps one TCP connection to one scale open across requests, sending queued requests one at a
 * time and handing each reply to its callback. The public methods forward to a shared state whose
 * completion handlers hold it through shared_from_this, so they may still run after the client is
 * gone. Each request runs write, then a 4-byte size read, then a reply read, with the step timer
 * armed before each wait and disarmed by the handler of the current connection. Any error,
 * time-out or thrown step closes the connection, which drops the queue, so the next request must
 * come through open_connection or open_connection_and_send_message.
 */
#include "transport/permanent_tcp_client.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "log/logger.h"
#include "transport/client_common.h"

using boost::asio::ip::tcp;
using boost::system::error_code;

namespace {

// One request and the callback that its reply goes to; the completion handlers of the exchange hold it.
struct request {
    byte_buffer message;
    response_callback callback;
    // Only read by log_request when verbose_ is set.
    log_mask mask;
};
using request_ptr = std::shared_ptr<request>;

}  // namespace

// Handlers carry the number of the connection they were started on. Closing starts a new number, so a
// handler of a closed connection may still log its failure but never touches the socket, the timer or the
// queue of a later connection, and never delivers a reply.
struct permanent_tcp_client::state : std::enable_shared_from_this<permanent_tcp_client::state> {
    // An exception from resolve_ipv4 leaves the constructor, so no client is built; no connection
    // is made here.
    state(boost::asio::io_context& io, const std::string& host, const std::string& port, std::chrono::milliseconds timeout, bool verbose)
        : timeout_(timeout), timer_(io), socket_(io), verbose_(verbose) {
        const transport::ipv4_target target = transport::resolve_ipv4(io, host, port, false);
        endpoint_ = tcp::endpoint(target.address, target.port);
        address_ = target.address.to_string();
    }

    // A failing step logs "'<step>' error: ..." instead of escaping into the caller's run of the I/O context.
    template <class Step>
    void guarded(const char* name, bool close_after, Step&& step) {
        // Once the owner has been destroyed, every guarded step returns at once, so late handlers
        // neither log nor call back.
        if (abandoned_) return;
        try {
            step();
            return;
        } catch (const std::exception& ex) {
            Logger::e(std::string("'") + name + "' error: " + ex.what());
        } catch (...) {
            Logger::e(std::string("'") + name + "' error");
        }
        // close_connection passes false itself, so a throw inside it cannot recurse.
        if (close_after) close_connection();
    }

    void set_timer() {
        guarded("set_timer", false, [&] {
            // The timer's handler holds its own reference to the state, keeping it alive until the
            // time-out fires or is disarmed.
            timer_.arm(timeout_, [self = shared_from_this()] { self->timeout_handler(); });
        });
    }

    void timeout_handler() {
        guarded("timeout_handler", false, [&] {
            transport::log_timeout(address_);
            // Closing starts a new connection number, so the operation this time-out cut off finds
            // itself stale when it completes with its error.
            close_connection();
        });
    }

    void open_connection(const request_ptr& first) {
        guarded("open_connection", false, [&] {
            // Closing before queuing matters: close_connection clears the queue, so `first` pushed
            // afterwards survives and goes out once connected.
            if (socket_.is_open()) close_connection();
            if (first) send_queue_.push_back(first);
            set_timer();
            socket_.async_connect(endpoint_, [self = shared_from_this(), connection = connection_](const error_code& ec) {
                self->handle_connect(ec, connection);
            });
        });
    }

    void handle_connect(const error_code& ec, std::uint64_t connection) {
        guarded("handle_connect", true, [&] {
            // A stale handler must not disarm the timer, which may now be timing a step of a later
            // connection.
            const bool current = connection == connection_;
            if (current) timer_.disarm();
            if (ec) {
                if (verbose_) Logger::e("Connection with " + address_ + " not established: " + transport::error_text(ec));
                if (current) close_connection();
                return;
            }
            if (!current) return;
            if (verbose_) Logger::i("Connection established with " + address_);
            // start_next returns while connected_ is false, so requests queued during the connect,
            // including `first`, go out only from here.
            connected_ = true;
            start_next();
        });
    }

    void send_message(const request_ptr& next) {
        if (!socket_.is_open()) {
            Logger::e("Attempt to send message on closed socket.");
            return;
        }
        send_queue_.push_back(next);
        start_next();
    }

    // Requests go one at a time: the next is sent once the reply of the one before has come.
    void start_next() {
        // With three requests queued, only the front one is written; the other two wait until its
        // reply clears in_flight_.
        if (in_flight_ || !connected_ || send_queue_.empty()) return;
        in_flight_ = true;
        set_timer();
        // The lambda copies this pointer, so the message bytes async_write reads stay alive even
        // if close_connection clears the queue meanwhile.
        const request_ptr& front = send_queue_.front();
        boost::asio::async_write(socket_, boost::asio::buffer(front->message),
                                 [self = shared_from_this(), connection = connection_, front](const error_code& ec,
                                                                                               std::size_t n) {
                                     self->handle_send_to(ec, n, connection, front);
                                 });
    }

    void handle_send_to(const error_code& ec, std::size_t bytes_sent, std::uint64_t connection, const request_ptr& req) {
        guarded("handle_send_to", true, [&] {
            const bool current = connection == connection_;
            if (current) timer_.disarm();
            if (ec) {
                Logger::e("REQUEST FOR " + address_ + ": error in handle_send_to " + transport::error_text(ec));
                if (current) close_connection();
                return;
            }
            if (!current) return;
            if (verbose_) transport::log_request(address_, bytes_sent, req->message, req->mask);
            // The read is tied to the same connection number as the write.
            read_message_size(connection, req);
        });
    }

    void read_message_size(std::uint64_t connection, const request_ptr& req) {
        guarded("read_message_size", true, [&] {
            set_timer();
            // Exactly four bytes: the reply's i32 LE size prefix.
            boost::asio::async_read(socket_, boost::asio::buffer(buffer_.data(), 4),
                                    [self = shared_from_this(), connection, req](const error_code& ec, std::size_t n) {
                                        self->handle_read_message_size(ec, n, connection, req);
                                    });
        });
    }

    void handle_read_message_size(const error_code& ec, std::size_t bytes_read, std::uint64_t connection,
                                  const request_ptr& req) {
        guarded("handle_read_message_size", true, [&] {
            const bool current = connection == connection_;
            // A stale success returns silently; a stale error still goes through after_size_read
            // so that it is logged.
            if (!current && !ec) return;
            if (current) timer_.disarm();
            std::size_t size = 0;
            // When it returns neither failure, `size` holds the reply length to read next.
            const auto step =
                transport::after_size_read(ec, bytes_read, buffer_.data(), buffer_.size(), address_, verbose_, size);
            if (!current || step == transport::size_step::failed_keep_socket) return;
            if (step == transport::size_step::failed_close_socket) {
                close_connection();
                return;
            }
            set_timer();
            // The reply overwrites the size bytes at the front of buffer_; only one read is in
            // flight at a time.
            boost::asio::async_read(socket_, boost::asio::buffer(buffer_.data(), size),
                                    [self = shared_from_this(), connection, req](const error_code& e, std::size_t n) {
                                        self->handle_receive_from(e, n, connection, req);
                                    });
        });
    }

    void handle_receive_from(const error_code& ec, std::size_t bytes_read, std::uint64_t connection,
                             const request_ptr& req) {
        guarded("handle_receive_from", true, [&] {
            const bool current = connection == connection_;
            if (current) timer_.disarm();
            if (ec) {
                // after_failed_reply decides whether this failure ends the connection; a stale
                // connection is never closed again.
                if (transport::after_failed_reply(ec, address_) && current) close_connection();
                return;
            }
            if (!current) return;
            // Copied out because buffer_ is reused by the next request's reads.
            const byte_buffer reply(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(bytes_read));
            if (verbose_) transport::log_reply(address_, reply);
            // Popping and clearing in_flight_ before the callback lets a send_message made from
            // inside it start at once; the start_next below then finds it in flight and returns. A
            // callback that throws closes the connection through guarded.
            send_queue_.pop_front();
            in_flight_ = false;
            if (req->callback) req->callback(reply, address_);
            start_next();
        });
    }

    // Also drops every waiting request: none of them may go out later on another connection, where its
    // reply would be taken for another request's.
    void close_connection() {
        guarded("close_connection", false, [&] {
            // Every handler started before this compares unequal from now on.
            ++connection_;
            connected_ = false;
            in_flight_ = false;
            send_queue_.clear();
            timer_.disarm();
            // A socket that was never opened still gets its state reset above.
            if (!socket_.is_open()) return;
            error_code ignored;
            // Shutdown errors are ignored; only a failing close is logged, and only when verbose_.
            socket_.shutdown(tcp::socket::shutdown_both, ignored);
            error_code ec;
            socket_.close(ec);
            if (ec && verbose_) Logger::e("Error closing socket: " + transport::error_text(ec));
        });
    }

    std::chrono::milliseconds timeout_;
    transport::step_timer timer_;
    // Shared by the size read and the reply read of whichever request is in flight.
    std::array<std::byte, 65536> buffer_{};
    tcp::socket socket_;
    tcp::endpoint endpoint_;
    std::deque<request_ptr> send_queue_;  // the front one is on the wire while in_flight_
    bool verbose_;
    std::string address_;
    // Starts at 0 and grows by one on each close.
    std::uint64_t connection_ = 0;
    bool connected_ = false;
    bool in_flight_ = false;
    bool abandoned_ = false;
};

// make_shared is needed for shared_from_this in the handlers.
permanent_tcp_client::permanent_tcp_client(boost::asio::io_context& io, const std::string& host,
                                           const std::string& port, std::chrono::milliseconds timeout, bool verbose)
    : state_(std::make_shared<state>(io, host, port, timeout, verbose)) {}

permanent_tcp_client::~permanent_tcp_client() {
    // Must precede setting abandoned_: close_connection runs through guarded, which would return
    // without closing once abandoned_ is set.
    state_->close_connection();
    state_->abandoned_ = true;
}

void permanent_tcp_client::open_connection() {
    // Opens with nothing queued; later send_message calls queue behind the connect.
    state_->open_connection(nullptr);
}

void permanent_tcp_client::send_message(const byte_buffer& message, const response_callback& callback, log_mask mask) {
    // The request is shared, so the queue and the pending handlers hold the same one.
    state_->send_message(std::make_shared<request>(request{message, callback, mask}));
}

void permanent_tcp_client::open_connection_and_send_message(const byte_buffer& message,
                                                            const response_callback& callback, log_mask mask) {
    state_->open_connection(std::make_shared<request>(request{message, callback, mask}));
}

void permanent_tcp_client::close_connection() {
    state_->close_connection();
}

bool permanent_tcp_client::is_open() const {
    // True from async_connect until close, so also while the connect is pending.
    return state_->socket_.is_open();
}
