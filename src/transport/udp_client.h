#pragma once
// One request/reply exchange over UDP: one datagram out, one datagram back.

#include <chrono>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>

#include "transport/response_callback.h"

class udp_client {
public:
    // Resolves, then starts connect -> send one datagram -> receive one datagram on `io`; the reply
    // waits at most `timeout`. Throws an exception whose what() begins with "resolve" for a bad address.
    udp_client(boost::asio::io_context& io, const std::string& host, const std::string& port,
               std::chrono::milliseconds timeout, const byte_buffer& message, const response_callback& callback, bool verbose,
               log_mask mask = {});
    // Closes the socket; the callback is never called afterwards. Destroy before `io`.
    ~udp_client();

    udp_client(const udp_client&) = delete;
    udp_client& operator=(const udp_client&) = delete;

private:
    struct state;
    std::shared_ptr<state> state_;
};
