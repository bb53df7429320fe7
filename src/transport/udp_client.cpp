#include "transport/udp_client.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/udp.hpp>

#include "transport/one_shot_client.h"

using boost::asio::ip::udp;
using boost::system::error_code;

// A datagram longer than the buffer is cut to its first 65,535 bytes.
struct udp_client::state : transport::one_shot_client<udp_client::state, udp, 65535> {
    using one_shot_client::one_shot_client;

    void send_front() {
        socket_.async_send(boost::asio::buffer(send_queue_.front()),
                           [self = shared_from_this()](const error_code& ec, std::size_t n) {
                               self->handle_send_to(ec, n);
                           });
    }

    void read_reply() {
        socket_.async_receive(boost::asio::buffer(buffer_),
                              [self = shared_from_this()](const error_code& ec, std::size_t n) {
                                  self->handle_receive_from(ec, n);
                              });
    }
};

udp_client::udp_client(boost::asio::io_context& io, const std::string& host, const std::string& port, std::chrono::milliseconds timeout,
                       const byte_buffer& message, const response_callback& callback, bool verbose, log_mask mask)
    : state_(std::make_shared<state>(io, host, port, timeout, callback, verbose, mask, true)) {
    state_->start(message);
}

udp_client::~udp_client() {
    state_->abandon();
}
