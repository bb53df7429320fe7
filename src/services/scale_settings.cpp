// The scale's own settings: clock, date format, password and the one-byte settings.

#include <ctime>

#include "core/command_context.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "log/logger.h"
#include "services/settings.h"
#include "utils/codepage1251.h"
#include "utils/local_time.h"

namespace services {

namespace {

constexpr std::size_t password_size = 4;

// Day, month, year - 2000 (its low byte) when `with_date`, then hour, minute, second; one reading.
byte_buffer local_clock(bool with_date) {
    const std::tm t = device_utils::local_now();
    byte_buffer out;
    const auto put = [&out](int v) { out.push_back(static_cast<std::byte>(v & 0xFF)); };
    if (with_date) {
        put(t.tm_mday);
        put(t.tm_mon + 1);
        put(t.tm_year + 1900 - 2000);
    }
    put(t.tm_hour);
    put(t.tm_min);
    put(t.tm_sec);
    return out;
}

}  // namespace

command_handler clock_writer(ParamType p, bool with_date, std::string failure) {
    return [p, with_date, failure](command_context& c) {
        c.log_start();
        byte_buffer data;
        const int r = c.get_bytes(p, data);
        if (r == err::missing_param)
            data = local_clock(with_date);
        else if (r)
            return r;
        return c.exchange_or_log(data, failure);
    };
}

int edit_password(command_context& c) {
    c.log_start();
    std::wstring password;
    if (int r = c.get_string(param::NewPassword, password)) return r;
    if (password.size() != password_size) {
        Logger::e("edit_password: the new password has " + std::to_string(password.size()) + " characters instead of 4");
        return err::bad_value;
    }
    // A character the code page lacks throws here, before anything is sent.
    byte_buffer data;
    for (wchar_t ch : password) data.push_back(win1251_convertor.map().at(ch));
    return c.exchange_or_log(data, "edit_password ");
}

}  // namespace services
