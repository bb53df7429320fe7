// Who the scales are: protocol check, serial numbers, versions and the scale information block.

#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/classification.hpp>

#include "core/command_ids.h"
#include "core/device.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "log/logger.h"
#include "utils/device_utils.h"

namespace {

// The scales whose own result of the last exchange is 0, in address order, with their replies.
template <class F>
void for_each_answering_scale(device& d, F&& f) {
    for (auto& [address, result] : d.command_results_) {
        if (result != err::ok) continue;
        auto reply = d.responses_.find(address);
        if (reply != d.responses_.end()) f(address, result, reply->second);
    }
}

std::wstring dotted(const std::vector<int>& parts) {
    std::wstring text;
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? L"." : L"") + std::to_wstring(parts[i]);
    return text;
}

// Asks the scale with the password and no data; 0 only when the first reply holds `need` payload
// bytes after a one-byte opcode. Any other code is logged with the handler's failure text.
int ask_first_reply(device& d, CommandType command, std::size_t need, const std::string& failure) {
    int result = d.send_command(true, d.command_code(command));
    if (result == err::ok) result = d.check_first_reply(4, need);
    if (result != err::ok) Logger::e(failure + std::to_string(result));
    return result;
}

}  // namespace

int device::get_tovalen_protocol_version() {
    Logger::i("'get_tovalen_protocol_version' start");
    const int result = send_command(true, command_code(cmd::get_tovalen_protocol_version));
    if (result != err::ok && result != err::broadcast_error) {
        Logger::e("get_tovalen_protocol_version " + std::to_string(result));
        return result;
    }
    std::vector<std::wstring> parts;
    boost::algorithm::split(parts, driver_protocol_version_, boost::algorithm::is_any_of(L"."));
    for_each_answering_scale(*this, [&](const std::string& address, int& scale_result, const byte_buffer& reply) {
        byte_cursor in(reply, 4);
        const int major = device_utils::parse_int32_from_byte(in);
        const int minor = device_utils::parse_int32_from_byte(in);
        if (!in) {
            // A reply too short to hold the version cannot be judged.
            Logger::e("get_tovalen_protocol_version: short reply from " + address);
            scale_result = err::bad_length;
            return;
        }
        set_string_param(param::ScaleProtocolVersion, output_params_, dotted({major, minor}));
        set_string_param(param::DriverProtocolVersion, output_params_, driver_protocol_version_);
        if (parts.size() >= 2) {
            const int d0 = std::stoi(parts[0]);
            const int d1 = std::stoi(parts[1]);
            if (major < d0 || (major == d0 && minor < d1))
                scale_result = err::scale_protocol_older;
            else if (major > d0 || (major == d0 && minor > d1))
                scale_result = err::scale_protocol_newer;
        }
        Logger::i("Version of the protocol on the scales: " + std::to_string(major) + "." + std::to_string(minor) +
                  ". Protocol version supported by the driver: " + device_utils::str(driver_protocol_version_));
    });
    return result;
}

int device::get_serial_number() {
    Logger::i("'get_serial_number' start");
    const int result = send_command(true, command_code(cmd::get_serial_number));
    if (result != err::ok && result != err::broadcast_error) {
        Logger::e("get_serial_number " + std::to_string(result));
        return result;
    }
    for_each_answering_scale(*this, [&](const std::string& address, int& scale_result, const byte_buffer& reply) {
        // The text runs to the end of the frame as its length byte tells; a length byte of 0xFF
        // (or one that overstates the reply) is measured from the reply itself.
        const int declared = std::to_integer<int>(reply[1]) - 2;
        const int available = static_cast<int>(reply.size()) - 4;
        if (declared > available && std::to_integer<int>(reply[1]) != 0xFF) {
            Logger::e("get_serial_number: short reply from " + address);
            scale_result = err::bad_length;
            return;
        }
        byte_cursor in(reply, 4);
        const std::string serial =
            device_utils::parse_string_from_byte_array(in, std::to_integer<int>(reply[1]) == 0xFF ? available : declared);
        for (auto& scale : ip_list_)
            if (scale.ip == address) scale.serial_number = serial;
    });
    std::string text;
    if (ip_list_.size() == 1) {
        text = ip_list_.front().serial_number;
    } else {
        for (const auto& scale : ip_list_) text += scale.ip + ": " + scale.serial_number + "; ";
    }
    set_string_param(param::SerialNumber, output_params_, device_utils::wstr(text));
    return result;
}

int device::get_front_app_version() {
    Logger::i("'get_front_app_version' start");
    if (int r = ask_first_reply(*this, cmd::get_front_app_version, 3, "get_front_app_version ")) return r;
    byte_cursor in(*first_reply(), 4);
    std::vector<int> version;
    for (int i = 0; i < 3; ++i) version.push_back(device_utils::parse_int32_from_byte(in));
    return set_string_param(param::FrontAppVersion, output_params_, dotted(version));
}

int device::get_model_scale_version() {
    Logger::i("'get_model_scale_version' start");
    if (int r = ask_first_reply(*this, cmd::get_model_scale_version, 1, "get_model_scale_version ")) return r;
    byte_cursor in(*first_reply(), 4);
    return set_int_param(param::ModelScaleVersion, output_params_, device_utils::parse_int32_from_byte(in));
}

int device::get_scale_information() {
    Logger::i("'get_scale_information' start");
    int result = send_command(false, command_code(cmd::get_scale_information));
    byte_buffer info;
    if (result == err::ok) {
        if (!(result = check_first_reply(5, 2))) {
            byte_cursor in(*first_reply(), 5);
            const int n = device_utils::parse_ushort_from_byte_array_le(in);
            info = device_utils::parse_byte_array_from_byte_array(in, n);
            if (!in) result = err::bad_length;
        }
    }
    if (result != err::ok) {
        Logger::e("'get_scale_information' error=" + std::to_string(result));
        return result;
    }
    return set_bytes_array_param(param::JsonScaleInformation, output_params_, info);
}
