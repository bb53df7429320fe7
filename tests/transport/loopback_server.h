#pragma once
// A scripted scale on 127.0.0.1 (ephemeral port, own thread) for the client tests. Each request that
// comes in takes the next scripted reaction; when the script is used up, the default reaction applies.

#include <cstddef>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

#include "base/types.h"

namespace test {

byte_buffer bytes(std::initializer_list<int> values);
byte_buffer le32(std::int64_t value);  // low 32 bits, little-endian
byte_buffer concat(const byte_buffer& a, const byte_buffer& b);

struct reaction {
    bool read_request = true;  // false: never read from this connection (its buffers fill up)
    byte_buffer write;         // written as they are once the request came (TCP: with any length in front)
    bool close = false;        // close the connection after writing

    static reaction answer(const byte_buffer& reply) { return {true, concat(le32(static_cast<std::int64_t>(reply.size())), reply), false}; }
    static reaction datagram(const byte_buffer& reply) { return {true, reply, false}; }
    static reaction raw(const byte_buffer& data, bool close_after) { return {true, data, close_after}; }
    static reaction silent() { return {true, {}, false}; }
    static reaction hang_up() { return {true, {}, true}; }
    static reaction stop_reading() { return {false, {}, false}; }
};

class loopback_server {
public:
    enum class kind { tcp, udp };
    explicit loopback_server(kind k = kind::tcp, reaction fallback = reaction::silent());
    ~loopback_server();
    loopback_server(const loopback_server&) = delete;
    loopback_server& operator=(const loopback_server&) = delete;

    std::string port() const { return std::to_string(port_); }
    void script(std::initializer_list<reaction> steps);
    int connections() const;
    // Every request as it came (TCP: the u32 size and the frame).
    std::vector<byte_buffer> requests() const;
    // Waits (at most 1 s) until `n` requests came; false when they did not.
    bool wait_for_requests(std::size_t n) const;
    // Closes every connection the server holds, as a scale that restarted would.
    void drop_connections();

private:
    struct session;
    reaction next_reaction();
    bool reads_next() const;
    void record(byte_buffer request);
    void accept();
    void serve(const std::shared_ptr<session>& s);
    void react(const std::shared_ptr<session>& s, reaction r);
    void receive_datagram();

    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::ip::udp::socket udp_;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable request_came_;
    std::deque<reaction> script_;
    reaction fallback_;
    std::vector<byte_buffer> requests_;
    int connections_ = 0;
    std::vector<std::shared_ptr<session>> sessions_;
    std::vector<std::byte> datagram_;
    boost::asio::ip::udp::endpoint peer_;
    std::thread thread_;
};

}  // namespace test
