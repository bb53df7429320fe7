#include "transport/tcp_client.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "transport/one_shot_client.h"

using boost::asio::ip::tcp;
using boost::system::error_code;

struct tcp_client::state : transport::one_shot_client<tcp_client::state, tcp, 65535> {
    using one_shot_client::one_shot_client;

    void send_front() {
        boost::asio::async_write(socket_, boost::asio::buffer(send_queue_.front()),
                                 [self = shared_from_this()](const error_code& ec, std::size_t n) {
                                     self->handle_send_to(ec, n);
                                 });
    }

    void read_reply() {
        boost::asio::async_read(socket_, boost::asio::buffer(buffer_.data(), 4),
                                [self = shared_from_this()](const error_code& ec, std::size_t n) {
                                    self->handle_read_message_size(ec, n);
                                });
    }

    void handle_read_message_size(const error_code& ec, std::size_t bytes_read) {
        timer_.disarm();
        if (abandoned_) return;
        std::size_t size = 0;
        switch (transport::after_size_read(ec, bytes_read, buffer_.data(), buffer_.size(), address_, verbose_, size)) {
            case transport::size_step::failed_keep_socket:
                return;
            case transport::size_step::failed_close_socket:
                close();
                return;
            case transport::size_step::read_reply:
                break;
        }
        set_timer();
        boost::asio::async_read(socket_, boost::asio::buffer(buffer_.data(), size),
                                [self = shared_from_this()](const error_code& e, std::size_t n) {
                                    self->handle_receive_from(e, n);
                                });
    }
};

tcp_client::tcp_client(boost::asio::io_context& io, const std::string& host, const std::string& port, std::chrono::milliseconds timeout,
                       const byte_buffer& message, const response_callback& callback, bool verbose, log_mask mask)
    : state_(std::make_shared<state>(io, host, port, timeout, callback, verbose, mask, false)) {
    state_->start(message);
}

tcp_client::~tcp_client() {
    state_->abandon();
}
