// Request framing, the exchange with every listed scale, and the reply check.

#include <algorithm>
#include <memory>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "core/command_context.h"
#include "core/device.h"
#include "errors/error_codes.h"
#include "log/logger.h"
#include "transport/kept_open_tcp_client.h"
#include "transport/tcp_client.h"
#include "transport/udp_client.h"
#include "utils/codepage1251.h"
#include "utils/device_utils.h"

namespace {

constexpr std::byte STX{0x02};
constexpr std::size_t tcp_size_prefix = 4;

// The four password bytes: a four-character password through the Windows-1251 map, else zeros.
byte_buffer password_bytes(const std::wstring& password) {
    byte_buffer out(4, std::byte{0});
    if (password.size() == 4) {
        for (std::size_t i = 0; i < 4; ++i) out[i] = win1251_convertor.map().at(password[i]);
    }
    return out;
}

struct framed_request {
    byte_buffer frame;
    log_mask mask;  // the password bytes, relative to the frame
};

framed_request build_frame(const byte_buffer& code, const byte_buffer& data, password pw, const std::string& password_utf8,
                           std::size_t secret_data, std::size_t secret_tail) {
    byte_buffer body = code;
    std::size_t secret_at = 2 + body.size(), secret_len = 0;
    const bool count_form = pw == password::counted;
    if (pw != password::no) {
        const std::wstring secret = device_utils::wstr(password_utf8);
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
    r.frame[1] = static_cast<std::byte>(body.size() <= 0xFE ? body.size() : 0xFF);
    std::copy(body.begin(), body.end(), r.frame.begin() + 2);
    r.mask = log_mask{secret_len ? secret_at : 0, secret_len, std::min(secret_tail, data.size())};
    return r;
}

byte_buffer with_size_prefix(const byte_buffer& frame) {
    byte_buffer out = device_utils::convert_to_bytes_le(static_cast<std::uint32_t>(frame.size()));
    out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

log_mask shifted(log_mask m, std::size_t by) {
    if (m.length) m.offset += by;
    return m;
}

}  // namespace

int device::send_command(const opcode& op, password pw, const byte_buffer& data, silence s, std::size_t secret_data,
                         std::size_t secret_tail) {
    try {
        byte_buffer code;
        for (int i = 0; i < op.size; ++i) code.push_back(std::byte{op.bytes[i]});
        if (Logger::enabled(Logger::info)) Logger::i("send_command() for " + device_utils::hex_dump(code, code.size()));
        if (ip_list_.empty()) return err::no_connection;
        responses_.clear();

        // Every request is framed before any goes out, so a framing failure sends nothing.
        std::vector<framed_request> requests;
        requests.reserve(ip_list_.size());
        for (const auto& scale : ip_list_)
            requests.push_back(build_frame(code, data, pw, scale.password, secret_data, secret_tail));

        // One I/O context serves every scale of the command, so the exchanges run side by side; it is
        // the device's own and lives across commands (a new one per command costs system calls).
        if (!kept_open_ && !one_shot_io_) one_shot_io_ = std::make_shared<boost::asio::io_context>();
        boost::asio::io_context* const io = kept_open_ ? kept_open_io_.get() : one_shot_io_.get();
        std::vector<std::unique_ptr<tcp_client>> tcp_clients;
        std::vector<std::unique_ptr<udp_client>> udp_clients;
        // Each reply is stored under the list entry it answers, whatever address the resolver gave.
        const auto store_reply_for = [this](const std::string& entry) -> response_callback {
            return [this, entry](const byte_buffer& reply, const std::string&) { responses_[entry] = reply; };
        };
        const bool status_query = s == silence::busy;

        for (std::size_t k = 0; k < ip_list_.size(); ++k) {
            const auto& scale = ip_list_[k];
            const framed_request& request = requests[k];
            const response_callback store_reply = store_reply_for(scale.ip);

            auto last = command_results_.find(scale.ip);
            if (last != command_results_.end() && last->second != err::ok && last->second != err::in_progress &&
                last->second != err::device_unresponsive) {
                if (last->second == err::file_received)
                    Logger::i("REQUEST FOR " + scale.ip + ": file already received");
                else
                    Logger::e("REQUEST FOR " + scale.ip + ": not send, because last request had the result = " +
                              std::to_string(last->second));
                continue;
            }

            if (injected_reply_) {  // tests and fuzzers: a reply made up in-process, no network
                if (auto reply = injected_reply_(code, request.frame)) responses_[scale.ip] = std::move(*reply);
                continue;
            }
            if (kept_open_) {
                if (scale.protocol != 1) continue;
                auto client = kept_open_clients_.find(scale.ip);
                if (!io || client == kept_open_clients_.end() || !client->second) {
                    // Listed after connect opened the connections: there is no client to use.
                    Logger::e("REQUEST FOR " + scale.ip + ": no kept-open connection, run connect first");
                    continue;
                }
                const byte_buffer message = with_size_prefix(request.frame);
                if (client->second->is_open())
                    client->second->send_message(message, store_reply, shifted(request.mask, tcp_size_prefix));
                else
                    client->second->open_connection_and_send_message(message, store_reply, shifted(request.mask, tcp_size_prefix));
            } else if (scale.protocol == 0) {
                udp_clients.push_back(std::make_unique<udp_client>(*io, scale.ip, scale.port, std::chrono::seconds(timeout_), request.frame, store_reply,
                                                                   true, request.mask));
            } else if (scale.protocol == 1) {
                tcp_clients.push_back(std::make_unique<tcp_client>(*io, scale.ip, scale.port, std::chrono::seconds(timeout_), with_size_prefix(request.frame),
                                                                   store_reply, true, shifted(request.mask, tcp_size_prefix)));
            }
        }
        if (io) {
            io->restart();
            io->run();
        }

        int total = err::ok;
        const bool group = ip_list_.size() > 1;
        for (const auto& scale : ip_list_) {
            auto reply = responses_.find(scale.ip);
            if (reply != responses_.end()) {
                const int r = response_validation(reply->second, code);
                if (Logger::enabled(Logger::info)) Logger::i("RESULT FOR " + scale.ip + ": " + std::to_string(r));
                store_result(scale.ip, r);
                if (r == err::bad_length || r == err::no_stx || r == err::size_mismatch) close_kept_open(scale.ip);
                if (r != err::ok) total = group ? err::broadcast_error : r;
                continue;
            }
            auto last = command_results_.find(scale.ip);
            if (last == command_results_.end() || last->second == err::ok) {
                Logger::i("BAD RESULT FOR " + scale.ip + ": -1");
                store_result(scale.ip, status_query ? err::device_unresponsive : err::no_connection);
            }
            // A silent scale during a status poll is busy, not lost: the next poll reaches it again.
            if (command_results_.at(scale.ip) != err::device_unresponsive) total = group ? err::broadcast_error : err::no_connection;
        }

        if (stop_requested_.load()) {
            for (const auto& scale : ip_list_) store_result(scale.ip, err::stopped);
            total = err::stopped;
        }
        if (Logger::enabled(Logger::info)) Logger::i("TOTAL RESULT: " + std::to_string(total));
        return total;
    } catch (const std::exception& e) {
        Logger::e(std::string("send_command err: ") + e.what());
        return err::unexpected;
    }
}

int device::response_validation(const byte_buffer& reply, const byte_buffer& request_opcode) const {
    if (reply.empty()) return err::no_connection;
    if (reply.size() < 4) return err::bad_length;
    if (reply[0] != STX) return err::no_stx;
    // 0xFF stands only for a frame too long to count; any other length byte is the frame's true length.
    const auto len = std::to_integer<std::size_t>(reply[1]);
    const std::size_t frame = reply.size() - 2;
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

std::size_t device::payload_offset(const byte_buffer& reply) {
    return reply.size() > 2 && std::to_integer<unsigned>(reply[2]) == 0xFF ? 5 : 4;
}

const byte_buffer* device::first_reply() const { return responses_.empty() ? nullptr : &responses_.begin()->second; }

