// Raw loopback sockets for testing the emulator without the library: every wait is bounded.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio.hpp>

#include "scale_emulator.h"
#include "support/checks.h"

namespace emu_test {

using bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;
namespace asio = boost::asio;

// The default bound for each read and receive, so a missing answer fails a test instead of hanging
// it.
constexpr auto wait_limit = 1000ms;

inline const bytes& pw = fixture::pw_1234;
using fixture::frame;

inline bytes cat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// le32 puts the low byte first: 0x7FFFFFFF becomes FF FF FF 7F.
inline bytes le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

struct read_result {
    bytes data;
    boost::system::error_code ec;
    // timed_out is set only when the limit passed before the read ended. ec then holds the result
    // of the cancel.
    bool timed_out = false;
};

// Each client owns its io_context. io_ is declared before socket_ because socket_ is built from
// it.
class tcp_raw {
public:
    explicit tcp_raw(const emu::scale& s) : socket_(io_) {
        // A blocking connect, which throws if it fails.
        socket_.connect({asio::ip::make_address(s.address()), s.port()});
    }

    void send(const bytes& b) { asio::write(socket_, asio::buffer(b)); }
    // On TCP every request is preceded by its 4-byte little-endian size.
    void send_framed(const bytes& f) { send(cat({le32(static_cast<std::uint32_t>(f.size())), f})); }

    // Exactly n bytes, or what came before an error or the time limit.
    read_result read(std::size_t n, std::chrono::milliseconds limit = wait_limit) {
        read_result r;
        r.data.assign(n, 0);
        bool done = false;
        std::size_t got = 0;
        // async_read finishes only when all n bytes have arrived or an error ends it. k then
        // counts the bytes received before that.
        asio::async_read(socket_, asio::buffer(r.data), [&](boost::system::error_code ec, std::size_t k) {
            done = true;
            r.ec = ec;
            got = k;
        });
        // restart is needed because the previous run left io_ stopped.
        io_.restart();
        io_.run_for(limit);
        if (!done) {
            r.timed_out = true;
            // Cancelling makes the pending handler run with an error. run drains it, so the
            // handler is finished with r before read returns.
            socket_.cancel();
            io_.restart();
            io_.run();
        }
        r.data.resize(got);
        return r;
    }

    // One [size][reply] answer; nullopt when it does not come whole within the limit.
    std::optional<bytes> reply() {
        read_result size = read(4);
        if (size.data.size() != 4) return std::nullopt;
        // The 4 size bytes are little-endian.
        std::uint32_t n = size.data[0] | (size.data[1] << 8) | (size.data[2] << 16) |
                          (static_cast<std::uint32_t>(size.data[3]) << 24);
        // Sizes over 1 MiB, such as the spoiled 0x7FFFFFFF, give nullopt instead of a huge buffer.
        if (n > 1u << 20) return std::nullopt;
        read_result body = read(n);
        // A body that stops short gives nullopt too.
        if (body.data.size() != n) return std::nullopt;
        return body.data;
    }

    std::optional<bytes> exchange(const bytes& f) {
        send_framed(f);
        return reply();
    }

private:
    asio::io_context io_;
    asio::ip::tcp::socket socket_;
};

class udp_raw {
public:
    explicit udp_raw(const emu::scale& s) : socket_(io_) {
        // The socket is connected, so it sends to and receives from this scale only.
        socket_.connect({asio::ip::make_address(s.address()), s.port()});
    }

    std::optional<bytes> exchange(const bytes& f, std::chrono::milliseconds limit = wait_limit) {
        // The datagram carries the frame alone, with no size prefix.
        socket_.send(asio::buffer(f));
        return receive(limit);
    }

    // The next datagram; nullopt when none comes within the limit.
    std::optional<bytes> receive(std::chrono::milliseconds limit = wait_limit) {
        // 64 KiB holds any datagram.
        bytes buf(65536);
        std::optional<std::size_t> got;
        socket_.async_receive(asio::buffer(buf), [&](boost::system::error_code ec, std::size_t n) {
            // A receive error leaves got empty, which counts as no datagram.
            if (!ec) got = n;
        });
        io_.restart();
        io_.run_for(limit);
        // On timeout the receive is cancelled and drained, so the handler is finished with buf and
        // got before receive returns.
        if (!got) {
            socket_.cancel();
            io_.restart();
            io_.run();
            return std::nullopt;
        }
        buf.resize(*got);
        return buf;
    }

private:
    asio::io_context io_;
    asio::ip::udp::socket socket_;
};

// A new connection per request, as the library's one-shot client does.
inline std::optional<bytes> tcp_once(const emu::scale& s, const bytes& f) { return tcp_raw(s).exchange(f); }

}  // namespace emu_test
