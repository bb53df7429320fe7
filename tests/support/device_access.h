/*
 * Static test-only accessors into a device: each returns a reference into the device's params_ or
 * session_ members, or its busy_ and area_states_, so a test can read or overwrite that state
 * directly. The parameter helpers forward to the parameter store's own get and set methods, and
 * the send helpers build an opcode and run one exchange through the session. inject_replies swaps
 * the session's reply source, so later exchanges can run with no scale on the network.
 */
#pragma once
// Reaches the driver object's private state from tests: the maps, the scale list, the exchange itself.

#include <atomic>

#include "core/command_context.h"
#include "core/device.h"

// Each accessor returns a reference, not a copy, so an assignment through it changes the device,
// as the fixture does when it sets the session time-out to 1.
struct device_test_access {
    static param_map& inputs(device& d) { return d.params_.inputs(); }
    static param_map& outputs(device& d) { return d.params_.outputs(); }
    static int& timeout(device& d) { return d.session_.timeout_; }
    static std::vector<scale_connect_data>& scales(device& d) { return d.session_.list_; }
    static bool& kept_open(device& d) { return d.session_.kept_open_; }
    static byte_buffer& root_folder(device& d) { return d.params_.root_folder_; }
    static std::map<std::string, int>& results(device& d) { return d.session_.results_; }
    static auto& kept_open_clients(device& d) { return d.session_.kept_open_clients_; }
    static auto& kept_open_io(device& d) { return d.session_.kept_open_io_; }
    static std::atomic<bool>& busy(device& d) { return d.busy_; }
    static auto& area_states(device& d) { return d.area_states_; }
    static param_trace*& trace(device& d) { return d.params_.trace_; }

    // These forward the map and log flag unchanged and return the store's status as it is; the
    // fixture treats 0 as success.
    static int get_int(device& d, ParamType p, param_map& m, int& out, bool log = true) { return d.params_.get_int_param(p, m, out, log); }
    static int get_string(device& d, ParamType p, param_map& m, std::wstring& out, bool log = true) {
        return d.params_.get_string_param(p, m, out, log);
    }
    static int get_bytes(device& d, ParamType p, param_map& m, byte_buffer& out, bool log = true) {
        return d.params_.get_bytes_array_param(p, m, out, log);
    }
    static int set_int(device& d, ParamType p, param_map& m, int v, bool log = true) { return d.params_.set_int_param(p, m, v, log); }
    static int set_string(device& d, ParamType p, param_map& m, const std::wstring& v, bool log = true) {
        return d.params_.set_string_param(p, m, v, log);
    }
    static int set_bytes(device& d, ParamType p, param_map& m, const byte_buffer& v, bool log = true) {
        return d.params_.set_bytes_array_param(p, m, v, log);
    }
    // Asks whether the parameter is present in the given map as the given DataType, through the
    // store's own check.
    static bool in_map(device& d, ParamType p, param_map& m, DataType kind, bool log) {
        return d.params_.checkParamInMap(p, m, kind, log);
    }

    // One exchange with the listed scales under an opcode of one or two bytes.
    static int send(device& d, password pw, std::initializer_list<std::uint8_t> code, const byte_buffer& data = {},
                    silence s = silence::lost) {
        // Each byte of the list is written at op.size, which then grows by one, so the opcode
        // keeps the bytes in the order given.
        opcode op = no_opcode;
        for (std::uint8_t b : code) op.bytes[op.size++] = b;
        return d.session_.exchange(op, pw, data, s);
    }
    static int send(device& d, password pw, const byte_buffer& code, const byte_buffer& data = {},
                    silence s = silence::lost) {
        // The same build as above, from a byte_buffer, with each std::byte turned into a uint8_t.
        opcode op = no_opcode;
        for (std::byte b : code) op.bytes[op.size++] = std::to_integer<std::uint8_t>(b);
        return d.session_.exchange(op, pw, data, s);
    }
    static int send(device& d, bool with_password, const byte_buffer& code, const byte_buffer& data = {},
                    silence s = silence::lost) {
        // Turns the flag into password::yes or password::no and then takes the byte_buffer
        // overload, so all three send paths end in the same exchange call.
        return send(d, with_password ? password::yes : password::no, code, data, s);
    }
    // The device is not used: check_reply is static on scale_session, and it gets only the reply
    // and the opcode.
    static int validate(device&, const byte_buffer& reply, const byte_buffer& opcode) {
        return scale_session::check_reply(reply, opcode);
    }
    static const byte_buffer* first_reply(device& d) { return d.session_.first_reply(); }
    // Every later exchange takes its reply from `source` instead of the network.
    static void inject_replies(device& d,
                               std::function<std::optional<byte_buffer>(const byte_buffer& opcode, const byte_buffer& frame)> source) {
        // The source is moved into the session and stays there until another call to this method
        // replaces it.
        d.session_.injected_reply_ = std::move(source);
    }
    static std::size_t payload_offset(const byte_buffer& reply) { return scale_session::payload_offset(reply); }
};
using dev_access = device_test_access;
