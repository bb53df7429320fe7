// Actions the listed scales carry out at once: beep, zero, tare, reload of the front application.
// None reads a reply payload; the result is the exchange result, per scale in group mode.

#include <cstdint>
#include <string>

#include "core/command_ids.h"
#include "core/device.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "log/logger.h"
#include "utils/device_utils.h"

namespace {

// Sends one action request and logs `failure` followed by the code when it does not succeed.
int run_action(device& d, CommandType command, bool with_password, const byte_buffer& data, const std::string& failure) {
    const int result = d.send_command(with_password, d.command_code(command), data);
    if (result != err::ok) Logger::e(failure + std::to_string(result));
    return result;
}

}  // namespace

int device::beep() {
    Logger::i("'beep' start");
    // The scale takes a beep request without the password part.
    return run_action(*this, cmd::beep, false, {}, "'beep' error=");
}

int device::set_zero() {
    Logger::i("'set_zero' start");
    return run_action(*this, cmd::set_zero, true, {}, "'set_zero' error=");
}

int device::set_tare() {
    Logger::i("'set_tare' start");
    int tare = 0;
    byte_buffer data;
    // Without a tare value the request carries no data and the scale tares what lies on it.
    const int given = get_int_param(param::Tare, input_params_, tare);
    if (given == err::ok)
        data = device_utils::convert_to_bytes_le(static_cast<std::uint32_t>(tare));
    else if (given != err::missing_param)
        return given;
    return run_action(*this, cmd::set_tare, true, data, "'set_tare' error=");
}

int device::reload_front_application() {
    Logger::i("'reload_front_application' start");
    return run_action(*this, cmd::reload_front_application, true, {}, "reload_front_application ");
}
