// Serving: one I/O thread for every scale; a delayed reply waits on a timer, never on the thread.
#include <algorithm>
#include <array>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include <boost/asio.hpp>

#include "wire.h"

namespace emu {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;
using error_code = boost::system::error_code;

namespace {

// Larger than any frame the library can send; a bigger size cannot be a frame and the
// stream cannot be resynchronised after it, so the connection is closed.
constexpr std::uint32_t max_tcp_frame = 1u << 20;
// Sizes the huge_length and negative_length faults announce; both lie above max_tcp_frame, and the
// second read as a signed 32-bit number is -16.
constexpr std::uint32_t huge_size = 0x7FFFFFFF;
constexpr std::uint32_t negative_size = 0xFFFFFFF0;
// Matters only for port 0: how many fresh TCP ports bind_pair tries before a UDP failure ends it.
constexpr int bind_attempts = 50;

// Puts a 4-byte size in front of the body; the size need not match the body, and several faults
// rely on that.
bytes with_size(std::uint32_t size, const bytes& body) {
    bytes out;
    out.reserve(4 + body.size());
    wire::put_u32(out, size);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// One per accepted connection, cycling read_size, read_frame, scale::handle, answer,
// write_then_read and back to read_size. Each pending handler holds a shared_from_this pointer,
// and the listener keeps only weak ones, so the session is freed once its chain ends on an error
// or a close.
class tcp_session : public std::enable_shared_from_this<tcp_session> {
public:
    tcp_session(tcp::socket socket, scale& s) : socket_(std::move(socket)), timer_(socket_.get_executor()), scale_(s) {}

    void start() { read_size(); }

    // The scale went down: its connections end as a powered-off scale's would, without an answer.
    void shut() {
        // The cancelled timer drops a pending delayed reply; the close aborts pending reads and
        // writes, whose handlers see the error and post nothing more.
        error_code ignored;
        timer_.cancel();
        socket_.close(ignored);
    }

private:
    void read_size() {
        auto self = shared_from_this();
        // Waits for all four bytes. A close after 1 to 3 of them arrives with got above 0 and is
        // counted as unframed; a close between requests is not.
        asio::async_read(socket_, asio::buffer(size_), [this, self](error_code ec, std::size_t got) {
            if (ec) {
                if (got > 0) scale_.count_unframed();
                return;
            }
            // Little-endian: 10 00 00 00 gives 16. The top byte is widened first so that shifting
            // it by 24 cannot overflow an int.
            std::uint32_t n = size_[0] | (size_[1] << 8) | (size_[2] << 16) | (static_cast<std::uint32_t>(size_[3]) << 24);
            // A size of 2 MiB, say, is past the 1 MiB limit, so nothing more is read and the
            // connection is closed.
            if (n > max_tcp_frame) {
                scale_.count_unframed();
                return close();
            }
            // With size 0 the read below completes at once on an empty frame, which handle answers
            // as malformed under opcode 00.
            frame_.assign(n, 0);
            read_frame();
        });
    }

    void read_frame() {
        auto self = shared_from_this();
        asio::async_read(socket_, asio::buffer(frame_), [this, self](error_code ec, std::size_t) {
            if (ec) return;
            scale::outcome out = scale_.handle(true, frame_);
            // A delay waits on the timer, so the I/O thread keeps serving others; no read is
            // posted meanwhile, so a request sent early waits until this reply has gone.
            if (out.delay_ms <= 0) return answer(std::move(out));
            timer_.expires_after(std::chrono::milliseconds(out.delay_ms));
            timer_.async_wait([this, self, out = std::move(out)](error_code wait_ec) mutable {
                // A cancel from shut arrives as an error, and no reply is sent.
                if (!wait_ec) answer(std::move(out));
            });
        });
    }

    void answer(scale::outcome out) {
        // Kinds not listed fall through to a normal sized write. Silence goes straight back to
        // reading, so the connection stays open and the next request is answered.
        switch (out.kind) {
        case fault_kind::silence:
            return read_size();
        case fault_kind::close_before_length:
            return close();
        case fault_kind::drop:
            return reset();
        case fault_kind::huge_length:
            return send_then_close(with_size(huge_size, out.reply));
        case fault_kind::negative_length:
            return send_then_close(with_size(negative_size, out.reply));
        case fault_kind::close_after_length:
            return send_then_close(with_size(static_cast<std::uint32_t>(out.reply.size()), {}));
        case fault_kind::close_mid_reply:
            return send_then_close(with_size(static_cast<std::uint32_t>(out.reply.size()),
                                             bytes(out.reply.begin(), out.reply.begin() + static_cast<std::ptrdiff_t>(out.reply.size() / 2))));
        case fault_kind::duplicate: {
            // Both sized copies go in one buffer, so the client gets them in a single write.
            bytes twice = with_size(static_cast<std::uint32_t>(out.reply.size()), out.reply);
            bytes again = twice;
            twice.insert(twice.end(), again.begin(), again.end());
            return write_then_read(std::move(twice));
        }
        case fault_kind::zero_size: {
            // Four zero bytes, then the reply under its true size.
            bytes both = with_size(0, {});
            bytes reply = with_size(static_cast<std::uint32_t>(out.reply.size()), out.reply);
            both.insert(both.end(), reply.begin(), reply.end());
            return write_then_read(std::move(both));
        }
        default:
            break;
        }
        write_then_read(with_size(static_cast<std::uint32_t>(out.reply.size()), out.reply));
    }

    void write_then_read(bytes what) {
        // The buffer is kept in a shared pointer that the handler captures, so it lives until the
        // write completes.
        auto msg = std::make_shared<bytes>(std::move(what));
        auto self = shared_from_this();
        asio::async_write(socket_, asio::buffer(*msg), [this, self, msg](error_code ec, std::size_t) {
            // A failed write ends the chain, and the session is freed.
            if (!ec) read_size();
        });
    }

    void send_then_close(bytes what) {
        auto msg = std::make_shared<bytes>(std::move(what));
        auto self = shared_from_this();
        // Closes whether the write succeeded or not.
        asio::async_write(socket_, asio::buffer(*msg), [this, self, msg](error_code, std::size_t) { close(); });
    }

    void close() {
        error_code ignored;
        // Shutdown before close ends both directions in order; errors are ignored, since the
        // socket may already be gone.
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

    // A zero linger turns the close into a reset.
    void reset() {
        error_code ignored;
        // Lingering on with a zero timeout makes the close send a reset instead of an orderly end.
        socket_.set_option(asio::socket_base::linger(true, 0), ignored);
        socket_.close(ignored);
    }

    tcp::socket socket_;
    asio::steady_timer timer_;
    scale& scale_;
    // size_ and frame_ are reused for each request; one read at a time is ever pending on them.
    std::array<std::uint8_t, 4> size_{};
    bytes frame_;
};

std::pair<tcp::acceptor, udp::socket> bind_pair(asio::io_context& io, const asio::ip::address& addr, unsigned short port);

// One per scale, owning its acceptor and UDP socket on one address and port. Handlers capture a
// raw this and run only on the one I/O thread, so sessions_ needs no lock; the server destroys
// listeners only after joining that thread.
struct listener {
    listener(asio::io_context& io, scale& s, tcp::acceptor a, udp::socket u)
        : io_(io), scale_(s), acceptor_(std::move(a)), udp_(std::move(u)) {}

    void start() {
        accept();
        receive();
    }

    // Closes both sockets and every open connection; the scale keeps its state.
    void stop() {
        // The scale object is left alone; only the sockets and sessions end.
        error_code ignored;
        acceptor_.close(ignored);
        udp_.close(ignored);
        for (auto& weak : sessions_)
            if (auto session = weak.lock()) session->shut();
        sessions_.clear();
    }

    // Binds the same address and port again (throws when another socket took the port meanwhile).
    void restart() {
        // Does nothing when the acceptor is still open, so restarting a running scale binds
        // nothing new.
        if (acceptor_.is_open()) return;
        auto [acceptor, socket] = bind_pair(io_, asio::ip::make_address(scale_.address()), scale_.port());
        acceptor_ = std::move(acceptor);
        udp_ = std::move(socket);
        start();
    }

    void accept() {
        acceptor_.async_accept([this](error_code ec, tcp::socket socket) {
            // After stop the pending accept ends aborted, or the acceptor is seen closed; either
            // way the loop stops instead of re-arming. Other errors skip that connection but keep
            // accepting.
            if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
            if (!ec) {
                scale_.count_connection();
                error_code ignored;
                // No delay sends each small reply at once instead of holding it back under Nagle's
                // algorithm.
                socket.set_option(tcp::no_delay(true), ignored);
                auto session = std::make_shared<tcp_session>(std::move(socket), scale_);
                // Expired entries are pruned on each accept, so the list tracks live sessions.
                forget_ended_sessions();
                sessions_.push_back(session);
                session->start();
            }
            accept();
        });
    }

    void receive() {
        // datagram_ and peer_ are reused: the bytes are copied into a fresh vector and the
        // endpoint passed by value before receive() re-arms.
        udp_.async_receive_from(asio::buffer(datagram_), peer_, [this](error_code ec, std::size_t n) {
            if (ec == asio::error::operation_aborted || !udp_.is_open()) return;
            if (!ec) reply(bytes(datagram_.begin(), datagram_.begin() + static_cast<std::ptrdiff_t>(n)), peer_);
            receive();
        });
    }

    // Faults that act on a TCP connection leave a UDP request unanswered.
    void reply(const bytes& frame, udp::endpoint to) {
        // A UDP datagram carries the bare frame, with no size in front.
        scale::outcome out = scale_.handle(false, frame);
        switch (out.kind) {
        case fault_kind::silence:
        case fault_kind::huge_length:
        case fault_kind::negative_length:
        case fault_kind::close_before_length:
        case fault_kind::close_after_length:
        case fault_kind::drop:
        case fault_kind::close_mid_reply:
            return;
        case fault_kind::zero_size:
            // zero_size becomes an empty datagram.
            out.reply.clear();
            break;
        default:
            break;
        }
        auto msg = std::make_shared<bytes>(std::move(out.reply));
        // duplicate sends the same buffer twice; each send's handler holds msg, so it stays alive
        // until both have gone.
        const int copies = out.kind == fault_kind::duplicate ? 2 : 1;
        auto send = [this, msg, to, copies] {
            for (int i = 0; i < copies; ++i) udp_.async_send_to(asio::buffer(*msg), to, [msg](error_code, std::size_t) {});
        };
        if (out.delay_ms <= 0) return send();
        // The timer lives in a shared pointer that its own handler captures, so it stays alive
        // until it fires.
        auto timer = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(out.delay_ms));
        timer->async_wait([timer, send](error_code ec) {
            if (!ec) send();
        });
    }

    // Bounds the list on a long run of one-shot connections.
    void forget_ended_sessions() {
        sessions_.erase(std::remove_if(sessions_.begin(), sessions_.end(), [](const std::weak_ptr<tcp_session>& w) { return w.expired(); }),
                        sessions_.end());
    }

    asio::io_context& io_;
    scale& scale_;
    tcp::acceptor acceptor_;
    udp::socket udp_;
    // 65536 bytes is more than the largest IPv4 UDP payload, so no datagram is cut short.
    std::array<std::uint8_t, 65536> datagram_{};
    udp::endpoint peer_;
    std::vector<std::weak_ptr<tcp_session>> sessions_;
};

}  // namespace

// Owns the I/O context and its one thread; the work guard keeps run() from returning while no
// operation is pending.
struct scale_emulator::server {
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    std::vector<std::unique_ptr<listener>> listeners;
    std::thread thread;

    ~server() {
        // Order matters: release the guard, stop the context, join the thread, and only then
        // destroy the listeners, so no handler can run against a freed listener.
        work.reset();
        io.stop();
        if (thread.joinable()) thread.join();
        listeners.clear();
    }
};

namespace {

// TCP first (port 0 picks one), then UDP on the same number; a number taken for UDP means
// another try with a fresh port.
std::pair<tcp::acceptor, udp::socket> bind_pair(asio::io_context& io, const asio::ip::address& addr, unsigned short port) {
    // With port 0 the TCP bind picks a number; if UDP cannot take it, that acceptor is closed at
    // the end of the pass and a fresh port is tried. A fixed port throws at the first UDP failure;
    // TCP bind errors throw from asio.
    for (int attempt = 0;; ++attempt) {
        tcp::acceptor acceptor(io);
        tcp::endpoint ep(addr, port);
        acceptor.open(ep.protocol());
        // Reuse-address lets restart bind the same port while its old connections are still
        // closing.
        acceptor.set_option(asio::socket_base::reuse_address(true));
        acceptor.bind(ep);
        acceptor.listen();
        unsigned short chosen = acceptor.local_endpoint().port();
        udp::socket socket(io);
        socket.open(udp::v4());
        error_code ec;
        socket.bind(udp::endpoint(addr, chosen), ec);
        if (!ec) return {std::move(acceptor), std::move(socket)};
        if (port != 0 || attempt + 1 >= bind_attempts)
            throw std::runtime_error("cannot bind UDP " + addr.to_string() + ":" + std::to_string(chosen) + ": " + ec.message());
    }
}

}  // namespace

scale_emulator::scale_emulator(options o) : server_(std::make_unique<server>()) {
    // The hosts first_host to first_host + scales - 1 must lie in 1 to 254: first_host 250 with 6
    // scales would reach 255 and is refused. Zero scales is allowed.
    if (o.scales < 0 || o.first_host < 1 || o.first_host + o.scales - 1 > 254)
        throw std::invalid_argument("scale addresses must lie within 127.0.0.1 to 127.0.0.254");
    for (int i = 0; i < o.scales; ++i) {
        auto addr = asio::ip::make_address_v4("127.0.0." + std::to_string(o.first_host + i));
        auto [acceptor, socket] = bind_pair(server_->io, addr, o.port);
        scale_state initial;
        initial.password = o.password;
        // Serials follow the index, SN1, SN2 and so on, whatever the first host is.
        initial.serial = "SN" + std::to_string(i + 1);
        // The port is read back from the acceptor, so with port 0 the scale records the number
        // that was chosen.
        scales_.push_back(std::make_unique<scale>(addr.to_string(), acceptor.local_endpoint().port(), std::move(initial)));
        server_->listeners.push_back(
            std::make_unique<listener>(server_->io, *scales_.back(), std::move(acceptor), std::move(socket)));
    }
    // Listening starts only once every scale is bound, so a bind failure throws before any handler
    // exists.
    for (auto& l : server_->listeners) l->start();
    // The thread holds the server itself, not the member: the destructor empties the member
    // before the thread may have looked at it.
    server* running = server_.get();
    // The thread starts last, after everything it serves is in place.
    server_->thread = std::thread([running] { running->io.run(); });
}

scale_emulator::~scale_emulator() { server_.reset(); }

template <class F> void scale_emulator::on_server_thread(F&& f) {
    // From the I/O thread itself the task runs directly: posting it and waiting would block the
    // very thread that must run it.
    if (server_->io.get_executor().running_in_this_thread()) return f();
    std::packaged_task<void()> task(std::forward<F>(f));
    std::future<void> done = task.get_future();
    // The task is captured by reference; it stays on this stack because get() below returns only
    // after the task has run.
    asio::post(server_->io, [&task] { task(); });
    done.get();  // rethrows what the task threw
}

void scale_emulator::stop(std::size_t i) {
    // at(i) checks the index before anything is posted, so a bad index throws out_of_range on the
    // caller's thread.
    scale& s = at(i);
    on_server_thread([&] {
        server_->listeners.at(i)->stop();
        s.set_running(false);
    });
}

void scale_emulator::restart(std::size_t i) {
    scale& s = at(i);
    on_server_thread([&] {
        // If the rebind throws, the scale stays marked as down and get() rethrows the error to the
        // caller.
        server_->listeners.at(i)->restart();
        s.set_running(true);
    });
}

std::size_t scale_emulator::size() const { return scales_.size(); }

scale& scale_emulator::at(std::size_t i) { return *scales_.at(i); }

scale* scale_emulator::find(const std::string& address) {
    for (auto& s : scales_)
        if (s->address() == address) return s.get();
    return nullptr;
}

}  // namespace emu
