#pragma once
// The one-shot clients: connect, run the one exchange, keep the socket until the owner lets go.
// `Protocol` is TCP or UDP.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>

#include "transport/exchange.h"

namespace transport {

template <class Protocol>
class one_shot_client : public exchange<Protocol> {
    using base = exchange<Protocol>;

public:
    // Replies longer than 65,535 bytes are not taken whole.
    one_shot_client(boost::asio::io_context& io, const std::string& host, const std::string& port,
                    std::chrono::milliseconds timeout, bool verbose)
        : base(io, host, port, timeout, 65535, verbose) {}

    void start(const byte_buffer& message, const response_callback& callback, log_mask mask) {
        request_ = std::make_shared<const request>(request{message, callback, mask});
        base::set_timer();
        const std::uint64_t connection = base::connection_;
        base::socket_.async_connect(base::endpoint_, [this, keep = this->shared_from_this(),
                                                      connection](const boost::system::error_code& ec) {
            handle_connect(ec, connection);
        });
    }

private:
    // A connect that failed is reported as the failed send it leads to, with the connect's own reason.
    void handle_connect(const boost::system::error_code& ec, std::uint64_t connection) {
        if (base::abandoned_) return;
        if (ec) {
            base::handle_send_to(ec, 0, connection, request_);
            return;
        }
        if (connection == base::connection_) base::send(request_);
    }

    void close_connection() override {
        base::retire_connection();
        boost::system::error_code ignored;
        base::socket_.close(ignored);
    }

    request_ptr request_;
};

}  // namespace transport
