// Who the scales are: protocol check, serial numbers, versions and the scale information block.

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include "core/command_context.h"
#include "core/param_ids.h"
#include "core/versions.h"
#include "errors/error_codes.h"
#include "log/logger.h"
#include "services/scale_info.h"
#include "utils/device_utils.h"

namespace {

std::wstring dotted(const std::vector<std::uint32_t>& parts) {
    std::wstring text;
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? L"." : L"") + std::to_wstring(parts[i]);
    return text;
}

// Reads `n` one-byte version parts from the first reply into one dotted text output.
int read_dotted(command_context& c, ParamType out, int n, const std::string& failure) {
    if (int r = c.exchange_or_log({}, failure)) return r;
    reply_reader in = c.first_reply();
    std::vector<std::uint32_t> parts;
    for (int i = 0; i < n; ++i) parts.push_back(in.u8());
    in.add(out, dotted(parts));
    return c.fail(in.finish(c), failure);
}

}  // namespace

namespace services {

// A scale whose reply is too short failed its exchange: it counts in the total as any failed exchange
// does (one scale: -101; several: -111), so that connect does not succeed without its version.
int with_short_replies(command_context& c, int result, bool any_short, const char* failure) {
    if (!any_short) return result;
    return c.fail(c.scales().size() > 1 ? err::broadcast_error : err::bad_length, failure);
}

int get_tovalen_protocol_version(command_context& c) {
    c.log_start();
    const int result = c.exchange();
    if (result != err::ok && result != err::broadcast_error) return c.fail(result, "get_tovalen_protocol_version ");
    const std::wstring supported = get_const_driver_protocol_version();
    std::vector<std::wstring> parts;
    boost::algorithm::split(parts, supported, boost::algorithm::is_any_of(L"."));
    bool any_short = false;
    for (const scale_reply& reply : c.replies()) {
        if (reply.result != err::ok) continue;
        reply_reader in = reply.reader();
        const std::uint32_t major = in.u8();
        const std::uint32_t minor = in.u8();
        if (!in.ok()) {
            // A reply too short to hold the version cannot be judged.
            Logger::e("get_tovalen_protocol_version: short reply from " + reply.scale->ip);
            c.set_result(reply.scale->ip, err::bad_length);
            any_short = true;
            continue;
        }
        c.put_string(param::ScaleProtocolVersion, dotted({major, minor}));
        c.put_string(param::DriverProtocolVersion, supported);
        if (parts.size() >= 2) {
            const std::uint32_t d0 = static_cast<std::uint32_t>(std::stoul(parts[0]));
            const std::uint32_t d1 = static_cast<std::uint32_t>(std::stoul(parts[1]));
            if (major < d0 || (major == d0 && minor < d1))
                c.set_result(reply.scale->ip, err::scale_protocol_older);
            else if (major > d0 || (major == d0 && minor > d1))
                c.set_result(reply.scale->ip, err::scale_protocol_newer);
        }
        Logger::i("Version of the protocol on the scales: " + std::to_string(major) + "." + std::to_string(minor) +
                  ". Protocol version supported by the driver: " + device_utils::str(supported));
    }
    return with_short_replies(c, result, any_short, "get_tovalen_protocol_version ");
}

int get_serial_number(command_context& c) {
    c.log_start();
    const int result = c.exchange();
    if (result != err::ok && result != err::broadcast_error) return c.fail(result, "get_serial_number ");
    bool any_short = false;
    for (const scale_reply& reply : c.replies()) {
        if (reply.result != err::ok) continue;
        const byte_buffer& frame = *reply.frame;
        // The text runs to the end of the frame as its length byte tells; a length byte of 0xFF
        // (or one that overstates the reply) is measured from the reply itself.
        const int declared = std::to_integer<int>(frame[1]) - 2;
        const int available = static_cast<int>(frame.size()) - 4;
        if (declared > available && std::to_integer<int>(frame[1]) != 0xFF) {
            Logger::e("get_serial_number: short reply from " + reply.scale->ip);
            c.set_result(reply.scale->ip, err::bad_length);
            any_short = true;
            continue;
        }
        byte_cursor in(frame, 4);
        c.set_serial_number(reply.scale->ip, device_utils::parse_string_from_byte_array(
                                                 in, std::to_integer<int>(frame[1]) == 0xFF ? available : declared));
    }
    std::string text;
    if (c.scales().size() == 1) {
        text = c.scales().front().serial_number;
    } else {
        for (const auto& scale : c.scales()) text += scale.ip + ": " + scale.serial_number + "; ";
    }
    c.put_string(param::SerialNumber, device_utils::wstr(text));
    return with_short_replies(c, result, any_short, "get_serial_number ");
}

int get_front_app_version(command_context& c) {
    c.log_start();
    return read_dotted(c, param::FrontAppVersion, 3, "get_front_app_version ");
}

}  // namespace services
