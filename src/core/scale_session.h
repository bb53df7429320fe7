#pragma once
// The scales one driver object talks to: the list, the per-scale results, the framing of every request
// and its exchange with every listed scale, the stored replies, and the kept-open connections.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/types.h"
#include "core/command_table.h"
#include "core/scale_connect_data.h"
#include "transport/response_callback.h"

namespace boost::asio {
class io_context;
}
class errors_text;
class kept_open_tcp_client;

// How an exchange treats a scale that stays silent.
enum class silence {
    lost,  // no reply is -1
    busy,  // a status poll: a silent scale is busy (-3), not lost, and does not fail the total
};

// A request framed for one scale: STX, length, opcode, password part, payload.
struct framed_request {
    byte_buffer frame;
    log_mask mask;  // the password bytes (and secret payload bytes), relative to the frame
};

// A one-shot exchange in flight on an I/O context of its caller; must go before that context.
class one_shot_exchange {
public:
    virtual ~one_shot_exchange() = default;
};

class scale_session {
public:
    // `stop` is the running command's stop flag: an exchange that ends after it came reports -9.
    explicit scale_session(const std::atomic<bool>& stop);
    ~scale_session();
    scale_session(const scale_session&) = delete;
    scale_session& operator=(const scale_session&) = delete;

    // ---- the list ----
    const std::vector<scale_connect_data>& scales() const { return list_; }
    bool listed(const std::string& ip) const;
    void add(scale_connect_data entry);
    void clear_list();
    void set_serial_number(const std::string& ip, const std::string& serial);
    void set_timeout(int seconds);
    // The first entry in list order and the time-out, copied under the list's lock (for a background thread).
    bool first_listed(scale_connect_data& first, int& timeout) const;

    // ---- results ----
    // The per-scale results are read from other Java threads while a command writes them.
    void store_result(const std::string& ip, int code);
    void clear_results();
    std::map<std::string, int> results() const;
    // A command that answers a failure never leaves a result list in which every scale succeeded: the
    // scales still at 0 share the command's failure.
    void own_failure_in_results(int result);
    // The running command's own view, not copied: only the command's thread writes it meanwhile.
    const std::map<std::string, int>& live_results() const { return results_; }
    // One "address:code:text" entry per scale, in address order: the result list Java reads.
    std::vector<std::string> result_entries(const errors_text& texts) const;

    // ---- the exchange ----
    // Frames one request per listed scale under `code` and `pw`, exchanges it with every scale whose
    // last result allows it and checks every reply; the per-scale codes go to the results, the total is
    // returned. The first `secret_data` payload bytes are masked in the request dump together with the
    // password part, and the last `secret_tail` bytes as well (a new password inside a payload).
    int exchange(const opcode& code, password pw, const byte_buffer& data, silence s, std::size_t secret_data = 0,
                 std::size_t secret_tail = 0);
    // One request to one scale over a one-shot client on `io`, outside the command exchange (a background
    // poll), framed as every request and sent by the scale's protocol; nullptr for a protocol that has none.
    static std::unique_ptr<one_shot_exchange> start_one_shot(boost::asio::io_context& io, const scale_connect_data& scale,
                                                             const opcode& code, password pw, const byte_buffer& data,
                                                             std::chrono::milliseconds timeout, const response_callback& callback,
                                                             bool verbose);
    // 0 or the scale's status; -1 no reply, -101 too short, -102 no STX, -103 a wrong length byte or a
    // reply whose opcode is not the request's.
    static int check_reply(const byte_buffer& reply, const byte_buffer& request_opcode);
    static byte_buffer opcode_bytes(const opcode& code);
    // Where a stored reply's payload starts: after STX, LEN, the opcode and the status byte.
    static std::size_t payload_offset(const byte_buffer& reply);
    // The first stored reply in the text order of the addresses (10.0.0.10 before 10.0.0.9), or nullptr.
    const byte_buffer* first_reply() const;
    // Every stored reply, in the text order of the addresses.
    const std::map<std::string, byte_buffer>& replies() const { return responses_; }

    // ---- kept-open connections ----
    bool kept_open() const { return kept_open_; }
    void set_kept_open(bool on) { kept_open_ = on; }
    // One TCP connection per listed scale, opened side by side; -1 (and none left open) when a scale is UDP.
    int open_kept_open();
    // Closes every kept-open connection ("'disconnect' start").
    int disconnect();

private:
    friend struct device_test_access;

    // A bad frame leaves the kept-open connection out of step: it is closed, the next request reopens it.
    void close_kept_open(const std::string& ip);

    const std::atomic<bool>& stop_;
    // Taken by every change of the list and the time-out, and by a background stream that copies them.
    mutable std::mutex list_mutex_;
    std::vector<scale_connect_data> list_;
    int timeout_ = 4;
    mutable std::mutex results_mutex_;
    std::map<std::string, int> results_;
    // Stored under the scale's list entry, not under the address the resolver gave.
    std::map<std::string, byte_buffer> responses_;

    bool kept_open_ = false;
    std::map<std::string, std::shared_ptr<kept_open_tcp_client>> kept_open_clients_;
    // Every kept-open client runs on this one context, so a group command reaches its scales side by side.
    std::shared_ptr<boost::asio::io_context> kept_open_io_;
    // The one-shot clients of every command; made once, kept across commands.
    std::shared_ptr<boost::asio::io_context> one_shot_io_;

    // Set only by tests and fuzzers: gives each exchange's reply to a request (its opcode and its whole
    // frame) without a network; no value is a silent scale.
    std::function<std::optional<byte_buffer>(const byte_buffer& opcode, const byte_buffer& frame)> injected_reply_;
};
