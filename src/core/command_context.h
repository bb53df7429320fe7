#pragma once
// What a handler sees while its command runs: checked reads of the inputs and writes of the outputs
// (the parameter store), the exchange with the listed scales under the command's own row, the parsed
// replies, the scale list and the per-scale results (the scale session), other commands, the area's
// state and the stop flag (the dispatcher). Handlers never see the maps or the units themselves.

#include <cstdint>
#include <map>
#include <memory>
#include <typeinfo>
#include <string>
#include <vector>

#include "core/command_table.h"
#include "core/scale_connect_data.h"
#include "core/scale_session.h"
#include "protocol/param_io.h"
#include "protocol/payload_builder.h"
#include "protocol/reply_reader.h"

class device;
class errors_text;
class param_store;
class stream_access;

// One scale's stored reply to the last exchange.
struct scale_reply {
    const scale_connect_data* scale;
    int result;                // that scale's own code of the last exchange
    const byte_buffer* frame;  // the whole reply frame
    std::size_t payload_at;    // where the payload starts (after the status byte)
    reply_reader reader() const { return reply_reader(frame, payload_at); }
};

class command_context : public param_source, public param_sink {
public:
    command_context(device& d, const command_row& row);

    const char* name() const { return name_; }
    const command_row& row() const { return row_; }
    // "'<name>' start" at info.
    void log_start() const;
    // Logs `text` and the code at error and gives the code back (0 passes untouched).
    int fail(int code, const std::string& text) const;

    // ---- inputs ----
    int get_int(ParamType p, int& out) override;
    int get_string(ParamType p, std::wstring& out) override;
    int get_bytes(ParamType p, byte_buffer& out) override;
    bool has(ParamType p) const override;
    // Logs the text at error.
    void report(const std::string& text) override;
    // True when every listed input is present, reserved slots (ParamType -2) aside; logs the first missing one.
    bool has_all(const std::vector<ParamType>& list) const;
    // The same reads without their log lines (internal buffers, markers).
    int get_int_quiet(ParamType p, int& out);
    int get_bytes_quiet(ParamType p, byte_buffer& out);
    int in_uint(ParamType p, std::uint32_t min, std::uint32_t max, std::uint32_t& out) { return read_uint(*this, p, min, max, out); }
    int opt_uint(ParamType p, std::uint32_t min, std::uint32_t max, std::uint32_t fallback, std::uint32_t& out) {
        return read_opt_uint(*this, p, min, max, fallback, out);
    }
    // Writes an input value that later commands read (collected blocks, markers).
    void set_input_bytes(ParamType p, const byte_buffer& v);
    void set_input_int(ParamType p, int v);
    void erase_input(ParamType p);

    // ---- outputs ----
    void put_int(ParamType p, int v) override;
    void put_string(ParamType p, const std::wstring& v) override;
    void put_bytes(ParamType p, const byte_buffer& v) override;
    bool has_output(ParamType p) const;

    // ---- the exchange ----
    // Frames `payload` under this command's row (opcode and password form), sends it to every listed
    // scale whose last result allows it and checks each reply; the total as the device gives it.
    int exchange(const byte_buffer& payload = {}, silence s = silence::lost);
    // The same under the row of another number (an internal request, or a command another calls).
    int exchange_as(CommandType request, const byte_buffer& payload = {}, silence s = silence::lost);
    // Runs another command under that command's row (its opcode and password form) and gives its code:
    // its row's handler, or `body` where given (a request whose row has no handler Java may run); the
    // outputs it writes stay in the output map.
    int run(CommandType other, const command_handler& body = {});
    // exchange(), with the last `secret_tail` payload bytes (a new password) hidden in the request's log line.
    int exchange_hiding_tail(const byte_buffer& payload, std::size_t secret_tail);
    // exchange(), logging "<failure><code>" at error when it does not succeed.
    int exchange_or_log(const byte_buffer& payload, const std::string& failure);
    // The first stored reply in the text order of the addresses (10.0.0.10 before 10.0.0.9), positioned at
    // its payload (no reply: -1 on read).
    reply_reader first_reply() const;
    // Every scale's stored reply, in the text order of the addresses.
    std::vector<scale_reply> replies() const;

    // ---- scales and results ----
    const std::vector<scale_connect_data>& scales() const;
    void set_serial_number(const std::string& ip, const std::string& serial);
    // The per-scale codes of the last exchange (address -> code).
    const std::map<std::string, int>& results() const;
    void set_result(const std::string& ip, int code);
    void clear_results();

    // ---- what an area keeps across commands ----
    // The device's one object of type T (default-constructed on first use); lives as long as the device.
    template <class T>
    T& area_state() {
        std::shared_ptr<void>& slot = area_slot(typeid(T));
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

    // ---- the rest ----
    // True once the stop command came for the running command.
    bool stop_requested() const;
    // What a background thread of an area may read of this device; valid while the device stands.
    stream_access access() const;

private:
    // The core's own commands reach the units themselves (core_commands.cpp).
    friend struct core_access;

    std::shared_ptr<void>& area_slot(const std::type_info& type);

    device& d_;
    param_store& params_;
    scale_session& session_;
    const command_row& row_;
    const char* name_;
};

// What a background thread of an area (the weight stream) reads of the device, copied on each pass
// under the lock that every change of the scale list and the time-out takes, so that commands on
// Java threads never race it. The thread must end before the device goes (the area's state sees to it).
struct stream_view {
    bool listed = false;       // the scale list holds at least one entry
    scale_connect_data first;  // its first entry in list order
    int timeout = 0;           // seconds
    std::shared_ptr<const errors_text> texts;
};

class stream_access {
public:
    explicit stream_access(device& d) : d_(&d) {}
    stream_view view() const;

private:
    device* d_;
};
