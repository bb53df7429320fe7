#include "loopback_server.h"

#include <array>
#include <chrono>
#include <future>
#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace test {

using boost::asio::ip::tcp;
using boost::asio::ip::udp;
using boost::system::error_code;

byte_buffer bytes(std::initializer_list<int> values) {
    byte_buffer out;
    for (int v : values) out.push_back(static_cast<std::byte>(v));
    return out;
}

// Casting to uint32 keeps the low 32 bits in two's complement, so -16 becomes 0xFFFFFFF0 and is
// written F0 FF FF FF, which lets tests send a negative length.
byte_buffer le32(std::int64_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    return bytes({static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF),
                  static_cast<int>(v >> 24)});
}

byte_buffer concat(const byte_buffer& a, const byte_buffer& b) {
    byte_buffer out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Each pending handler captures the shared_ptr, which keeps the session alive while the handler
// waits. length receives the size bytes and frame the body. out holds the reply so its bytes
// outlive async_write.
struct loopback_server::session {
    explicit session(boost::asio::io_context& io) : socket(io) {}
    tcp::socket socket;
    std::array<std::byte, 4> length{};
    byte_buffer frame;
    byte_buffer out;
};

namespace {
const auto loopback = boost::asio::ip::make_address_v4("127.0.0.1");
// A frame announcing more than 64 << 20 bytes (64 MiB) makes serve close the connection instead of
// allocating the buffer.
constexpr std::uint32_t largest_request = 64u << 20;
}  // namespace

// Binding to port 0 lets the system pick a free port, which is read back into port_. The first
// accept or receive is queued before run, so the context has work and run does not return at once.
// datagram_ holds 70000 bytes, more than any UDP payload.
loopback_server::loopback_server(kind k, reaction fallback)
    : acceptor_(io_), udp_(io_), fallback_(std::move(fallback)), datagram_(70000) {
    if (k == kind::tcp) {
        acceptor_.open(tcp::v4());
        acceptor_.bind(tcp::endpoint(loopback, 0));
        acceptor_.listen();
        port_ = acceptor_.local_endpoint().port();
        accept();
    } else {
        udp_.open(udp::v4());
        udp_.bind(udp::endpoint(loopback, 0));
        port_ = udp_.local_endpoint().port();
        receive_datagram();
    }
    // The thread is started last, after the sockets are bound and the first operation is pending.
    thread_ = std::thread([this] { io_.run(); });
}

// Stopping the context ends run; the join makes sure run has returned before the sockets and
// sessions are destroyed.
loopback_server::~loopback_server() {
    io_.stop();
    thread_.join();
}

// Appends to any reactions still queued; each later request consumes one from the front.
void loopback_server::script(std::initializer_list<reaction> steps) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_.insert(script_.end(), steps.begin(), steps.end());
}

int loopback_server::connections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

std::vector<byte_buffer> loopback_server::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// The predicate is rechecked each time record notifies; returns false if fewer than n requests
// arrived within one second.
bool loopback_server::wait_for_requests(std::size_t n) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return request_came_.wait_for(lock, std::chrono::seconds(1), [&] { return requests_.size() >= n; });
}

// The closing is posted to the io thread because sessions_ and the sockets are used only there;
// the caller waits up to one second for it. A closed socket makes its pending read in serve fail,
// and that read is not rearmed.
void loopback_server::drop_connections() {
    std::promise<void> done;
    boost::asio::post(io_, [this, &done] {
        for (auto& s : sessions_) {
            error_code ignored;
            s->socket.close(ignored);
        }
        sessions_.clear();
        done.set_value();
    });
    done.get_future().wait_for(std::chrono::seconds(1));
}

// Copies fallback_ when the script is empty, so the fallback answers any number of requests.
reaction loopback_server::next_reaction() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (script_.empty()) return fallback_;
    reaction r = script_.front();
    script_.pop_front();
    return r;
}

// Peeks without consuming, so accept can decide from the reaction the next request would take
// whether to read a new connection at all.
bool loopback_server::reads_next() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return script_.empty() ? fallback_.read_request : script_.front().read_request;
}

void loopback_server::record(byte_buffer request) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(std::move(request));
    }
    request_came_.notify_all();
}

void loopback_server::accept() {
    auto s = std::make_shared<session>(io_);
    acceptor_.async_accept(s->socket, [this, s](const error_code& ec) {
        if (ec) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++connections_;
        }
        // Holding the session keeps even an unread socket open until drop_connections or the
        // server's destruction.
        sessions_.push_back(s);
        if (!reads_next()) next_reaction();  // a scale that stops reading never reads this connection
        else serve(s);
        accept();
    });
}

// The recorded request is the size bytes and the body together, exactly as the client sent them.
// After the reaction, react calls serve again for the next frame unless the reaction closes the
// connection.
void loopback_server::serve(const std::shared_ptr<session>& s) {
    boost::asio::async_read(s->socket, boost::asio::buffer(s->length), [this, s](const error_code& ec, std::size_t) {
        if (ec) return;
        const auto b = [&](int i) { return static_cast<std::uint32_t>(std::to_integer<unsigned>(s->length[i])); };
        // Example: bytes 03 00 00 00 give size 3.
        const std::uint32_t size = b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
        if (size > largest_request) {
            error_code ignored;
            s->socket.close(ignored);
            return;
        }
        // A size of zero gives an empty buffer; async_read on an empty buffer completes at once,
        // so an empty frame is still recorded.
        s->frame.assign(size, std::byte{0});
        boost::asio::async_read(s->socket, boost::asio::buffer(s->frame), [this, s](const error_code& e, std::size_t) {
            if (e) return;
            byte_buffer request(s->length.begin(), s->length.end());
            request.insert(request.end(), s->frame.begin(), s->frame.end());
            record(std::move(request));
            // The reaction is taken only after the whole frame has arrived, so scripted replies
            // pair with requests in order.
            react(s, next_reaction());
        });
    });
}

// finish runs after the write, whatever its outcome. It closes both directions or goes back to
// reading the next frame.
void loopback_server::react(const std::shared_ptr<session>& s, reaction r) {
    const auto finish = [this, s, close = r.close] {
        if (close) {
            error_code ignored;
            s->socket.shutdown(tcp::socket::shutdown_both, ignored);
            s->socket.close(ignored);
        } else {
            serve(s);
        }
    };
    if (r.write.empty()) {
        finish();
        return;
    }
    // The bytes are moved into the session so they stay alive until async_write completes.
    s->out = std::move(r.write);
    boost::asio::async_write(s->socket, boost::asio::buffer(s->out),
                             [finish](const error_code&, std::size_t) { finish(); });
}

// Each datagram is recorded by its received length n and answered synchronously to peer_, then the
// receive is rearmed. read_request and close play no part over UDP.
void loopback_server::receive_datagram() {
    udp_.async_receive_from(boost::asio::buffer(datagram_), peer_, [this](const error_code& ec, std::size_t n) {
        if (ec) return;
        record(byte_buffer(datagram_.begin(), datagram_.begin() + static_cast<std::ptrdiff_t>(n)));
        const reaction r = next_reaction();
        if (!r.write.empty()) {
            error_code ignored;
            udp_.send_to(boost::asio::buffer(r.write), peer_, 0, ignored);
        }
        receive_datagram();
    });
}

}  // namespace test
