/*
 * Runs one UDP exchange per object: the constructor builds the shared state and starts connect,
 * one datagram out and one datagram back at once.
 */
#include "transport/udp_client.h"

#include <boost/asio/ip/udp.hpp>

#include "transport/one_shot_client.h"

// A datagram longer than 65,535 bytes is cut to its first 65,535 bytes.
struct udp_client::state : transport::one_shot_client<boost::asio::ip::udp> {
    using one_shot_client::one_shot_client;
};

udp_client::udp_client(boost::asio::io_context& io, const std::string& host, const std::string& port,
                       std::chrono::milliseconds timeout, const byte_buffer& message, const response_callback& callback,
                       bool verbose, log_mask mask)
    : state_(std::make_shared<state>(io, host, port, timeout, verbose)) {
    state_->start(message, callback, mask);
}

udp_client::~udp_client() {
    // Handlers still holding the state keep it alive after this destructor; abandon makes them
    // return without logging or calling back.
    state_->abandon();
}
