#pragma once
// One TCP connection to one scale kept open across requests; every error or time-out closes it and the
// next request reopens it. Requests are answered one after another, each through its own callback.

#include <chrono>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>

#include "transport/response_callback.h"

class kept_open_tcp_client {
public:
    // Resolves once (throws an exception whose what() begins with "resolve" for a bad address); does not connect.
    kept_open_tcp_client(boost::asio::io_context& io, const std::string& host, const std::string& port,
                         std::chrono::milliseconds timeout, bool verbose);
    // Closes the connection. Destroy before `io`.
    ~kept_open_tcp_client();

    kept_open_tcp_client(const kept_open_tcp_client&) = delete;
    kept_open_tcp_client& operator=(const kept_open_tcp_client&) = delete;

    void open_connection();
    // Sends over the open connection; on a closed one logs and drops the request (no callback).
    void send_message(const byte_buffer& message, const response_callback& callback, log_mask mask = {});
    void open_connection_and_send_message(const byte_buffer& message, const response_callback& callback,
                                          log_mask mask = {});
    // Also drops every request still waiting, so none of them is sent on a later connection.
    void close_connection();
    // True while connecting or connected.
    bool is_open() const;

private:
    struct state;
    std::shared_ptr<state> state_;
};
