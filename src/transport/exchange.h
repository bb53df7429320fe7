#pragma once
// The exchange that every client runs over its socket: send one request, take its one reply (TCP: an i32 LE
// size, then that many bytes; UDP: one datagram) and hand the reply to the request's callback. One step timer
// bounds each waiting step. The clients differ only in how they connect and in what closing means.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>

#include "log/logger.h"
#include "transport/client_common.h"
#include "transport/response_callback.h"

namespace transport {

// One request on its way: its bytes, where its reply goes, and what of it the log must not show.
struct request {
    byte_buffer message;
    response_callback callback;
    log_mask mask;
};
using request_ptr = std::shared_ptr<const request>;

// Every handler carries the number of the connection it was started on. Closing starts a new number, so a
// handler of a closed connection may still log its failure but never touches the socket or the timer of a
// later connection, and never delivers a reply.
template <class Protocol>
class exchange : public std::enable_shared_from_this<exchange<Protocol>> {
public:
    exchange(const exchange&) = delete;
    exchange& operator=(const exchange&) = delete;
    virtual ~exchange() = default;

    // The owner is gone: the connection closes, and no handler logs or calls back any more.
    void abandon();

protected:
    // Resolves host and port (throws an exception whose what() begins with "resolve"). A reply longer than
    // `capacity` bytes cannot be taken whole.
    exchange(boost::asio::io_context& io, const std::string& host, const std::string& port,
             std::chrono::milliseconds timeout, std::size_t capacity, bool verbose);

    // Ends the connection after an error or a time-out; must call retire_connection().
    virtual void close_connection() = 0;
    // The reply of `send`'s request (`reply_size` bytes) was handed over, on the connection that is still current.
    virtual void request_done(std::size_t /*reply_size*/) {}

    // Sends over the open socket, then reads the reply.
    void send(const request_ptr& req);
    void set_timer();
    void retire_connection();
    // Stops the clock of the step that just completed; false when its connection has been closed since.
    bool step_completed(std::uint64_t connection);
    // Logs the failure of a step and ends its connection, unless that was closed already (an operation that a
    // time-out cut off completes only after the time-out closed its connection).
    void step_failed(bool current, const std::string& line);
    void handle_send_to(const boost::system::error_code& ec, std::size_t bytes_sent, std::uint64_t connection,
                        const request_ptr& req);

    // A step that throws logs "'<name>' error: ..." (and closes the connection when `close_after`) when
    // `log_step_errors_` is set; otherwise the exception leaves the run of the I/O context to its caller.
    template <class Step>
    void guarded(const char* name, bool close_after, Step&& step);

    const std::chrono::milliseconds timeout_;
    step_timer timer_;
    typename Protocol::socket socket_;
    typename Protocol::endpoint endpoint_;
    std::string address_;  // dotted decimal, for log lines and callbacks
    const bool verbose_;
    bool log_step_errors_ = false;
    std::uint64_t connection_ = 0;
    bool abandoned_ = false;

private:
    void timeout_handler();
    void read_reply(std::uint64_t connection, const request_ptr& req);
    void handle_read_message_size(const boost::system::error_code& ec, std::size_t bytes_read,
                                  std::uint64_t connection, const request_ptr& req);
    void handle_receive_from(const boost::system::error_code& ec, std::size_t bytes_read, std::uint64_t connection,
                             const request_ptr& req);

    const std::size_t capacity_;
    std::array<std::byte, 65536> buffer_;  // only what a read wrote is ever looked at
};

template <class Protocol>
template <class Step>
void exchange<Protocol>::guarded(const char* name, bool close_after, Step&& step) {
    if (abandoned_) return;
    // A step that leaves nothing armed ends the wait, or the I/O context would run on until it expired.
    if (!log_step_errors_) {
        step();
        if (!timer_.armed()) timer_.stop();
        return;
    }
    try {
        step();
        if (!timer_.armed()) timer_.stop();
        return;
    } catch (const std::exception& ex) {
        Logger::e(std::string("'") + name + "' error: " + ex.what());
    } catch (...) {
        Logger::e(std::string("'") + name + "' error");
    }
    if (close_after) close_connection();
}

}  // namespace transport
