/*
 * Runs one TCP exchange per object: the constructor builds the shared state and starts connect,
 * send and reply read at once.
 */
#include "transport/tcp_client.h"

#include <boost/asio/ip/tcp.hpp>

#include "transport/one_shot_client.h"

struct tcp_client::state : transport::one_shot_client<boost::asio::ip::tcp> {
    using one_shot_client::one_shot_client;
};

tcp_client::tcp_client(boost::asio::io_context& io, const std::string& host, const std::string& port,
                       std::chrono::milliseconds timeout, const byte_buffer& message, const response_callback& callback,
                       bool verbose, log_mask mask)
    : state_(std::make_shared<state>(io, host, port, timeout, verbose)) {
    state_->start(message, callback, mask);
}

tcp_client::~tcp_client() {
    // Handlers still holding the state keep it alive after this destructor; abandon makes them
    // return without logging or calling back.
    state_->abandon();
}
