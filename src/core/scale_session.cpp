// The scale list and results, request framing, the exchange with every listed scale, the reply check and
// the kept-open connections.

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "core/scale_session.h"
#include "errors/error_codes.h"
#include "errors/errors_text.h"
#include "log/logger.h"
#include "transport/kept_open_tcp_client.h"
#include "transport/tcp_client.h"
#include "transport/udp_client.h"
#include "utils/codepage1251.h"
#include "utils/device_utils.h"

namespace {

// Start byte of every frame, in both requests and replies.
constexpr std::byte STX{0x02};
// TCP frames carry a four-byte length before the STX, so log masks are shifted by this much.
constexpr std::size_t tcp_size_prefix = 4;

// The four password bytes: a four-character password through the Windows-1251 map, else zeros.
byte_buffer password_bytes(const std::wstring& password) {
    // Always four bytes: a password of any other length goes out as four zero bytes.
    byte_buffer out(4, std::byte{0});
    if (password.size() == 4) {
        for (std::size_t i = 0; i < 4; ++i) out[i] = win1251_convertor.map().at(password[i]);
    }
    return out;
}

// Frame layout is STX, a length byte, the opcode, an optional count byte, four password bytes,
// then data. Example: a 2-byte opcode, counted password and 10 data bytes give a 17-byte body and
// a 19-byte frame. The length byte is 17, and the mask starts at offset 5 with length 4 +
// min(secret_data, 10).
framed_request build_frame(const byte_buffer& code, const byte_buffer& data, password pw, const std::string& password_utf8,
                           std::size_t secret_data, std::size_t secret_tail) {
    byte_buffer body = code;
    std::size_t secret_at = 2 + body.size(), secret_len = 0;
    const bool count_form = pw == password::counted;
    if (pw != password::no) {
        const std::wstring secret = device_utils::wstr(password_utf8);
        // The count byte is the password's character count, low eight bits only, even though four
        // bytes always follow it.
        if (count_form) body.push_back(static_cast<std::byte>(secret.size() & 0xFF));
        secret_at = 2 + body.size();
        secret_len = 4;
        const byte_buffer secret_bytes = password_bytes(secret);
        body.insert(body.end(), secret_bytes.begin(), secret_bytes.end());
    }
    // Secret payload bytes follow the password part at once, so one masked range covers both.
    secret_len += std::min(secret_data, data.size());
    body.insert(body.end(), data.begin(), data.end());
    framed_request r;
    r.frame.resize(body.size() + 2);
    r.frame[0] = STX;
    // A body over 254 bytes is marked 0xFF instead of its length; check_reply reads replies by the
    // same rule.
    r.frame[1] = static_cast<std::byte>(body.size() <= 0xFE ? body.size() : 0xFF);
    std::copy(body.begin(), body.end(), r.frame.begin() + 2);
    // With nothing secret the offset is 0; secret_tail is capped at the data size like
    // secret_data.
    r.mask = log_mask{secret_len ? secret_at : 0, secret_len, std::min(secret_tail, data.size())};
    return r;
}

byte_buffer with_size_prefix(const byte_buffer& frame) {
    // The prefix holds the frame's length, not counting the prefix itself.
    byte_buffer out = device_utils::convert_to_bytes_le(static_cast<std::uint32_t>(frame.size()));
    out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

log_mask shifted(log_mask m, std::size_t by) {
    // An empty mask keeps offset 0, so a shift never makes it mark bytes.
    if (m.length) m.offset += by;
    return m;
}

// A one-shot client by the scale's protocol: UDP takes the frame as it is, TCP with its size prefix.
template <class Client>
class one_shot : public one_shot_exchange {
public:
    template <class... Args>
    explicit one_shot(Args&&... args) : client_(std::forward<Args>(args)...) {}

private:
    Client client_;
};

std::unique_ptr<one_shot_exchange> one_shot_for(boost::asio::io_context& io, const scale_connect_data& scale,
                                                const framed_request& request, std::chrono::milliseconds timeout,
                                                const response_callback& callback, bool verbose) {
    // Protocol 0 gets the bare frame and protocol 1 the prefixed frame with the mask shifted by
    // four. Any other value yields no client, so that scale never gets a reply.
    if (scale.protocol == 0)
        return std::make_unique<one_shot<udp_client>>(io, scale.ip, scale.port, timeout, request.frame, callback, verbose,
                                                      request.mask);
    if (scale.protocol == 1)
        return std::make_unique<one_shot<tcp_client>>(io, scale.ip, scale.port, timeout, with_size_prefix(request.frame),
                                                      callback, verbose, shifted(request.mask, tcp_size_prefix));
    return nullptr;
}

}  // namespace

// Holds a reference to the caller's stop flag, which must outlive the session.
scale_session::scale_session(const std::atomic<bool>& stop) : stop_(stop) {}

scale_session::~scale_session() = default;

// Copies the first op.size bytes of op.bytes.
byte_buffer scale_session::opcode_bytes(const opcode& op) {
    byte_buffer code;
    for (int i = 0; i < op.size; ++i) code.push_back(std::byte{op.bytes[i]});
    return code;
}

// Sends one request to every listed scale at once and stores each scale's own code in results_. It
// returns one code for them all: ok, the single scale's code, or broadcast_error when more than
// one scale is listed and any fails. responses_ is cleared first, so an earlier command's replies
// are never checked against this request.
int scale_session::exchange(const opcode& op, password pw, const byte_buffer& data, silence s, std::size_t secret_data,
                            std::size_t secret_tail) {
    try {
        const byte_buffer code = opcode_bytes(op);
        if (Logger::enabled(Logger::info)) Logger::i("send_command() for " + device_utils::hex_dump(code, code.size()));
        if (list_.empty()) return err::no_connection;
        responses_.clear();

        // Every request is framed before any goes out, so a framing failure sends nothing.
        std::vector<framed_request> requests;
        requests.reserve(list_.size());
        for (const auto& scale : list_)
            requests.push_back(build_frame(code, data, pw, scale.password, secret_data, secret_tail));

        // One I/O context serves every scale of the command, so the exchanges run side by side; it is
        // the session's own and lives across commands (a new one per command costs system calls).
        if (!kept_open_ && !one_shot_io_) one_shot_io_ = std::make_shared<boost::asio::io_context>();
        // In kept-open mode io is null until connections are opened; then no client gets a request
        // and nothing runs.
        boost::asio::io_context* const io = kept_open_ ? kept_open_io_.get() : one_shot_io_.get();
        std::vector<std::unique_ptr<one_shot_exchange>> one_shot_clients;
        // Each reply is stored under the list entry it answers, whatever address the resolver gave.
        const auto store_reply_for = [this](const std::string& entry) -> response_callback {
            return [this, entry](const byte_buffer& reply, const std::string&) { responses_[entry] = reply; };
        };
        // A busy poll counts silence as busy, not lost; see the reply loop below.
        const bool status_query = s == silence::busy;

        for (std::size_t k = 0; k < list_.size(); ++k) {
            const auto& scale = list_[k];
            const framed_request& request = requests[k];
            const response_callback store_reply = store_reply_for(scale.ip);

            // A scale whose last result is a failure gets nothing until the results are cleared.
            // Only ok, in_progress and device_unresponsive let a request go out; file_received is
            // logged as info, not as an error.
            auto last = results_.find(scale.ip);
            if (last != results_.end() && last->second != err::ok && last->second != err::in_progress &&
                last->second != err::device_unresponsive) {
                if (last->second == err::file_received)
                    Logger::i("REQUEST FOR " + scale.ip + ": file already received");
                else
                    Logger::e("REQUEST FOR " + scale.ip + ": not send, because last request had the result = " +
                              std::to_string(last->second));
                continue;
            }

            if (injected_reply_) {  // tests and fuzzers: a reply made up in-process, no network
                // When the injected function gives no reply, the scale counts as silent.
                if (auto reply = injected_reply_(code, request.frame)) responses_[scale.ip] = std::move(*reply);
                continue;
            }
            if (kept_open_) {
                // A non-TCP scale gets no request in kept-open mode and ends without a reply.
                if (scale.protocol != 1) continue;
                auto client = kept_open_clients_.find(scale.ip);
                if (!io || client == kept_open_clients_.end() || !client->second) {
                    // Listed after connect opened the connections: there is no client to use.
                    Logger::e("REQUEST FOR " + scale.ip + ": no kept-open connection, run connect first");
                    continue;
                }
                // Kept-open requests carry the size prefix too. A connection found closed, e.g.
                // after a bad frame, is reopened before sending.
                const byte_buffer message = with_size_prefix(request.frame);
                if (client->second->is_open())
                    client->second->send_message(message, store_reply, shifted(request.mask, tcp_size_prefix));
                else
                    client->second->open_connection_and_send_message(message, store_reply, shifted(request.mask, tcp_size_prefix));
            } else if (auto client = one_shot_for(*io, scale, request, std::chrono::seconds(timeout_), store_reply, true)) {
                // The clients are held until the end of the method, past io->run(), because their
                // callbacks write into responses_.
                one_shot_clients.push_back(std::move(client));
            }
        }
        if (io) {
            // restart is needed because a context that has run out of work returns from run() at
            // once until restarted.
            io->restart();
            io->run();
        }

        int total = err::ok;
        const bool group = list_.size() > 1;
        for (const auto& scale : list_) {
            auto reply = responses_.find(scale.ip);
            if (reply != responses_.end()) {
                const int r = check_reply(reply->second, code);
                if (Logger::enabled(Logger::info)) Logger::i("RESULT FOR " + scale.ip + ": " + std::to_string(r));
                store_result(scale.ip, r);
                // A frame error means the stream is out of step, so a kept-open connection is
                // closed. In one-shot mode there is no client in the map, and nothing happens.
                if (r == err::bad_length || r == err::no_stx || r == err::size_mismatch) close_kept_open(scale.ip);
                if (r != err::ok) total = group ? err::broadcast_error : r;
                continue;
            }
            auto last = results_.find(scale.ip);
            // A silent scale is marked only when it had no result or ok; a skipped scale keeps its
            // earlier failure, which still counts against the total. Example: with two scales in a
            // busy poll, one answering ok and one silent, the silent one becomes
            // device_unresponsive and the total stays ok.
            if (last == results_.end() || last->second == err::ok) {
                Logger::i("BAD RESULT FOR " + scale.ip + ": -1");
                store_result(scale.ip, status_query ? err::device_unresponsive : err::no_connection);
            }
            // A silent scale during a status poll is busy, not lost: the next poll reaches it again.
            if (results_.at(scale.ip) != err::device_unresponsive) total = group ? err::broadcast_error : err::no_connection;
        }

        // A stop request marks every listed scale as stopped and overrides the total, even when
        // every scale replied.
        if (stop_.load()) {
            for (const auto& scale : list_) store_result(scale.ip, err::stopped);
            total = err::stopped;
        }
        if (Logger::enabled(Logger::info)) Logger::i("TOTAL RESULT: " + std::to_string(total));
        return total;
    } catch (const std::exception& e) {
        Logger::e(std::string("send_command err: ") + e.what());
        return err::unexpected;
    }
}

// Frames with no secret masking (both counts 0) and returns the client. The result is nullptr for
// a protocol other than 0 or 1.
std::unique_ptr<one_shot_exchange> scale_session::start_one_shot(boost::asio::io_context& io, const scale_connect_data& scale,
                                                                 const opcode& code, password pw, const byte_buffer& data,
                                                                 std::chrono::milliseconds timeout,
                                                                 const response_callback& callback, bool verbose) {
    return one_shot_for(io, scale, build_frame(opcode_bytes(code), data, pw, scale.password, 0, 0), timeout, callback, verbose);
}

// Checks, in order, for an empty reply, one under four bytes, the start byte, the length byte and
// the opcode echo; a reply that passes all of them gives its status byte as the result. An opcode
// is one byte, or two when the first is 0xFF, so the status sits at 3 or 4. Example: 02 03 10 00
// 5A has length 3 for its three bytes after the header, echoes opcode 10 and gives status 0.
int scale_session::check_reply(const byte_buffer& reply, const byte_buffer& request_opcode) {
    if (reply.empty()) return err::no_connection;
    if (reply.size() < 4) return err::bad_length;
    if (reply[0] != STX) return err::no_stx;
    // 0xFF stands only for a frame too long to count; any other length byte is the frame's true length.
    const auto len = std::to_integer<std::size_t>(reply[1]);
    const std::size_t frame = reply.size() - 2;
    // With 0xFF the frame must be longer than 254 bytes; otherwise the byte must equal the count
    // of bytes after the header.
    if (len == 0xFF ? frame <= 0xFE : len != frame) return err::size_mismatch;
    const std::size_t status_at = std::to_integer<unsigned>(reply[2]) == 0xFF ? 4 : 3;
    if (reply.size() <= status_at) return err::bad_length;
    // A reply to another request (a late one, or a stray one on a kept-open connection) is no answer to this one.
    if (!std::equal(request_opcode.begin(), request_opcode.end(), reply.begin() + 2, reply.begin() + static_cast<std::ptrdiff_t>(status_at))) {
        Logger::e("reply opcode " + device_utils::hex_dump(reply.data() + 2, status_at - 2) + "does not answer request " +
                  device_utils::hex_dump(request_opcode));
        return err::size_mismatch;
    }
    return std::to_integer<int>(reply[status_at]);
}

// The payload starts after STX, length, opcode and status: at 4, or 5 for a two-byte opcode. The
// reply itself is not checked here; check_reply does that.
std::size_t scale_session::payload_offset(const byte_buffer& reply) {
    return reply.size() > 2 && std::to_integer<unsigned>(reply[2]) == 0xFF ? 5 : 4;
}

// nullptr when no scale answered the last exchange.
const byte_buffer* scale_session::first_reply() const { return responses_.empty() ? nullptr : &responses_.begin()->second; }


bool scale_session::listed(const std::string& ip) const {
    for (const auto& s : list_)
        if (s.ip == ip) return true;
    return false;
}

void scale_session::add(scale_connect_data entry) {
    std::lock_guard<std::mutex> lock(list_mutex_);
    list_.push_back(std::move(entry));
}

void scale_session::clear_list() {
    std::lock_guard<std::mutex> lock(list_mutex_);
    list_.clear();
}

// Every entry with this address gets the serial; the list lock keeps it from racing add and
// clear_list.
void scale_session::set_serial_number(const std::string& ip, const std::string& serial) {
    std::lock_guard<std::mutex> lock(list_mutex_);
    for (auto& s : list_)
        if (s.ip == ip) s.serial_number = serial;
}

// Taken as seconds by every client that exchange or open_kept_open creates afterwards.
void scale_session::set_timeout(int seconds) {
    std::lock_guard<std::mutex> lock(list_mutex_);
    timeout_ = seconds;
}

// The timeout is filled in even when the list is empty and false is returned.
bool scale_session::first_listed(scale_connect_data& first, int& timeout) const {
    std::lock_guard<std::mutex> lock(list_mutex_);
    timeout = timeout_;
    if (list_.empty()) return false;
    first = list_.front();
    return true;
}

void scale_session::store_result(const std::string& ip, int code) {
    std::lock_guard<std::mutex> lock(results_mutex_);
    results_[ip] = code;
}

void scale_session::clear_results() {
    std::lock_guard<std::mutex> lock(results_mutex_);
    results_.clear();
}

std::map<std::string, int> scale_session::results() const {
    std::lock_guard<std::mutex> lock(results_mutex_);
    return results_;
}

// Writes a command's own failure into the results when no scale shows one. Non-failure codes
// return at once, and so does any entry whose code is not ok, file_received or file_done.
// Otherwise each ok entry becomes the result. Example: with {A: ok, B: file_done} and a failing r,
// A becomes r and B stays as it is.
void scale_session::own_failure_in_results(int result) {
    static const int not_failures[] = {err::ok,           err::broadcast_error, err::file_received,
                                       err::file_done,    err::in_progress,     err::task_queued,
                                       err::recognition_in_process};
    if (std::find(std::begin(not_failures), std::end(not_failures), result) != std::end(not_failures)) return;
    std::lock_guard<std::mutex> lock(results_mutex_);
    for (const auto& [ip, code] : results_)
        if (code != err::ok && code != err::file_received && code != err::file_done) return;
    for (auto& [ip, code] : results_)
        if (code == err::ok) code = result;
}

// Formats a locked copy of the results, so the lock is not held while the texts are looked up.
std::vector<std::string> scale_session::result_entries(const errors_text& texts) const {
    std::vector<std::string> out;
    for (const auto& [address, code] : results()) out.push_back(address + ":" + std::to_string(code) + ":" + texts.get_text(code));
    return out;
}

// Drops old connections first, and a UDP entry fails the whole call. Each TCP client is stored
// under its address before its connect starts, so one whose open_connection throws stays in the
// map, and exchange later reopens it with open_connection_and_send_message.
int scale_session::open_kept_open() {
    disconnect();
    for (const auto& scale : list_) {
        if (scale.protocol != 1) {
            Logger::e("UDP not support permanent connection!");
            store_result(scale.ip, err::no_connection);
            disconnect();  // nothing half-open stays behind a failed connect
            return err::no_connection;
        }
    }
    // Every connection is started first, then all of them are opened together.
    kept_open_io_ = std::make_shared<boost::asio::io_context>();
    for (const auto& scale : list_) {
        auto client = std::make_shared<kept_open_tcp_client>(*kept_open_io_, scale.ip, scale.port, std::chrono::seconds(timeout_), true);
        kept_open_clients_[scale.ip] = client;
        try {
            client->open_connection();
        } catch (const std::exception& e) {
            Logger::e(std::string("'open_connection' error: ") + e.what());
        } catch (...) {
            Logger::e("'open_connection' error");
        }
    }
    kept_open_io_->run();
    // Returns ok even when some connects failed; those failures appear only in the log.
    return err::ok;
}

// Clears only the kept-open side; the one-shot context, the list and the results stay.
int scale_session::disconnect() {
    Logger::i("'disconnect' start");
    // Clients first: each closes its socket while its I/O context still exists.
    kept_open_clients_.clear();
    kept_open_io_.reset();
    return err::ok;
}

void scale_session::close_kept_open(const std::string& ip) {
    auto client = kept_open_clients_.find(ip);
    // Only an existing, open connection is closed; its client stays in the map so the next
    // exchange reopens it.
    if (client == kept_open_clients_.end() || !client->second || !client->second->is_open()) return;
    Logger::e("REQUEST FOR " + ip + ": bad reply frame, the kept-open connection is closed");
    client->second->close_connection();
}
