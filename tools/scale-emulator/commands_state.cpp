// State record, identity and actions.
#include "commands.h"
#include "wire.h"

namespace emu {
namespace {

// The reply is the whole state record as built by state_record_bytes.
answer query_state_scale(scale_state& s, const bytes&) { return {status::ok, state_record_bytes(s)}; }

answer beep(scale_state& s, const bytes&) {
    // Only the counter changes. Scripts read it back as the control port's beeps value.
    ++s.beeps;
    return {};
}

answer set_zero(scale_state& s, const bytes&) {
    ++s.zero_calls;
    // Zeroing sets the weight to 0 and also counts the call.
    s.record.weight = 0;
    return {};
}

// With four data bytes the tare is given; without data the scale tares what lies on it.
answer set_tare(scale_state& s, const bytes& data) {
    wire::reader in(data);
    // With no data, the current weight is used when it is positive. A zero or negative weight
    // tares to 0.
    std::uint32_t tare = s.record.weight > 0 ? static_cast<std::uint32_t>(s.record.weight) : 0;
    if (!data.empty()) {
        // The payload must be exactly the four-byte value. Extra bytes are rejected before
        // tare_calls is counted.
        tare = in.u32();
        if (!in.at_end()) return {status::invalid_value, {}};
    }
    ++s.tare_calls;
    // Only the low 16 bits are kept. For example, 70000 (0x11170) is stored as 4464 (0x1170).
    s.record.tare = static_cast<std::uint16_t>(tare & 0xFFFF);
    // The tare sign bit is set on every accepted tare, and nothing here clears it.
    s.record.weight_device_mode |= tare_sign_bit;
    return {};
}

answer reload_front_application(scale_state& s, const bytes&) {
    ++s.reloads;
    return {};
}

// Two bytes in the reply: the major version, then the minor.
answer protocol_version(scale_state& s, const bytes&) { return {status::ok, {s.protocol_major, s.protocol_minor}}; }

answer front_app_version(scale_state& s, const bytes&) {
    return {status::ok, bytes(s.front_app_version.begin(), s.front_app_version.end())};
}

answer model_version(scale_state& s, const bytes&) { return {status::ok, {s.model_version}}; }

answer serial_number(scale_state& s, const bytes&) { return {status::ok, bytes(s.serial.begin(), s.serial.end())}; }

answer scale_information(scale_state& s, const bytes&) {
    bytes out;
    wire::put_counted(out, s.scale_information);
    return {status::ok, out};
}

}  // namespace

const std::vector<command>& state_commands() {
    static const std::vector<command> table = {
        {0x11, "query_state_scale", false, query_state_scale},
        {0x13, "beep", false, beep},
        {0x30, "set_zero", true, set_zero},
        {0x31, "set_tare", true, set_tare},
        {0xB8, "reload_front_application", true, reload_front_application},
        {0xAB, "get_tovalen_protocol_version", true, protocol_version},
        {0xAC, "get_front_app_version", true, front_app_version},
        {0xAD, "get_model_scale_version", true, model_version},
        {0xAE, "get_serial_number", true, serial_number},
        {0xFF17, "get_scale_information", false, scale_information},
    };
    return table;
}

}  // namespace emu
