#pragma once
// One request/reply exchange over a TCP connection that lives for this exchange only.

#include <chrono>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>

#include "transport/response_callback.h"

class tcp_client {
public:
    // Resolves, then starts connect -> send -> read the i32 LE size -> read the reply on `io`.
    // `message` goes out unchanged (it already carries its size prefix). Every step waits at most
    // `timeout`. Throws an exception whose what() begins with "resolve" for a bad address.
    tcp_client(boost::asio::io_context& io, const std::string& host, const std::string& port,
               std::chrono::milliseconds timeout, const byte_buffer& message, const response_callback& callback, bool verbose,
               log_mask mask = {});
    // Closes the socket; the callback is never called afterwards. Destroy before `io`.
    ~tcp_client();

    tcp_client(const tcp_client&) = delete;
    tcp_client& operator=(const tcp_client&) = delete;

private:
    struct state;
    std::shared_ptr<state> state_;
};
