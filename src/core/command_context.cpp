// The command context: the units of the driver object as one handler may see them.

#include "core/command_context.h"

#include "core/command_ids.h"
#include "core/device.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "log/logger.h"

// Holds references to the device's parameter store and scale session rather than copies, so a
// context must not outlive its device; the command's name is looked up once here from the row's
// number.
command_context::command_context(device& d, const command_row& row)
    : d_(d), params_(d.params_), session_(d.session_), row_(row), name_(command_name(row.number)) {}

void command_context::log_start() const {
    if (Logger::enabled(Logger::info)) Logger::i(std::string("'") + name_ + "' start");
}

// Only a nonzero code is logged, with the code appended to the text: fail(5, "send failed: ") logs
// "send failed: 5" and returns 5.
int command_context::fail(int code, const std::string& text) const {
    if (code != err::ok) Logger::e(text + std::to_string(code));
    return code;
}

// All four reads look in the input map; these forms log their own failures, unlike the quiet forms
// below.
int command_context::get_int(ParamType p, int& out) { return params_.get_int_param(p, params_.inputs(), out); }
int command_context::get_string(ParamType p, std::wstring& out) { return params_.get_string_param(p, params_.inputs(), out); }
int command_context::get_bytes(ParamType p, byte_buffer& out) { return params_.get_bytes_array_param(p, params_.inputs(), out); }
bool command_context::has(ParamType p) const { return params_.contains(params_.inputs(), p); }
void command_context::report(const std::string& text) { Logger::e(text); }

// Reserved slots are skipped, an empty list gives true, and the check stops at the first missing
// parameter, so only that one is logged.
bool command_context::has_all(const std::vector<ParamType>& list) const {
    for (ParamType p : list) {
        if (p == param::ReservedSlot || has(p)) continue;
        Logger::w("The '" + std::to_string(p) + "' parameter is missing");
        return false;
    }
    return true;
}

// The same store calls with their final argument false, which drops the log lines.
int command_context::get_int_quiet(ParamType p, int& out) { return params_.get_int_param(p, params_.inputs(), out, false); }
int command_context::get_bytes_quiet(ParamType p, byte_buffer& out) {
    return params_.get_bytes_array_param(p, params_.inputs(), out, false);
}
// Values written here land in the input map, where later commands read them as inputs until they
// are erased.
void command_context::set_input_bytes(ParamType p, const byte_buffer& v) { params_.set_bytes_array_param(p, params_.inputs(), v, false); }
void command_context::set_input_int(ParamType p, int v) { params_.set_int_param(p, params_.inputs(), v, false); }
void command_context::erase_input(ParamType p) { params_.erase(params_.inputs(), p); }

void command_context::put_int(ParamType p, int v) { params_.set_int_param(p, params_.outputs(), v); }
void command_context::put_string(ParamType p, const std::wstring& v) { params_.set_string_param(p, params_.outputs(), v); }
void command_context::put_bytes(ParamType p, const byte_buffer& v) { params_.set_bytes_array_param(p, params_.outputs(), v); }
bool command_context::has_output(ParamType p) const { return params_.contains(params_.outputs(), p); }

// The opcode, password form and secret-data flag all come from this command's own row.
int command_context::exchange(const byte_buffer& payload, silence s) {
    return session_.exchange(row_.code, row_.pw, payload, s, row_.secret_data);
}

// Always waits with silence::lost, as exchange() does by default.
int command_context::exchange_hiding_tail(const byte_buffer& payload, std::size_t secret_tail) {
    return session_.exchange(row_.code, row_.pw, payload, silence::lost, row_.secret_data, secret_tail);
}

// A number with no row, or a row with an empty opcode, is refused with err::unexpected before
// anything is sent.
int command_context::exchange_as(CommandType request, const byte_buffer& payload, silence s) {
    const command_row* other = find_command(request);
    if (!other || other->code.size == 0) {
        Logger::e(std::string(name_) + ": no request for command " + std::to_string(request));
        return err::unexpected;
    }
    return session_.exchange(other->code, other->pw, payload, s, other->secret_data);
}

int command_context::exchange_or_log(const byte_buffer& payload, const std::string& failure) {
    return fail(exchange(payload), failure);
}

// With no stored reply the reader gets a null frame and offset 0.
reply_reader command_context::first_reply() const {
    const byte_buffer* frame = session_.first_reply();
    return reply_reader(frame, frame ? scale_session::payload_offset(*frame) : 0);
}

// Each reply is matched to its scale by address; with duplicate addresses the last listed entry
// wins, a reply from an address no longer listed is skipped, and a scale with no stored result
// reports err::no_connection.
std::vector<scale_reply> command_context::replies() const {
    std::vector<scale_reply> out;
    const auto& results = session_.live_results();
    for (const auto& [ip, frame] : session_.replies()) {
        const scale_connect_data* scale = nullptr;
        for (const auto& s : session_.scales())
            if (s.ip == ip) scale = &s;
        if (!scale) continue;
        auto result = results.find(ip);
        out.push_back({scale, result == results.end() ? err::no_connection : result->second, &frame,
                       scale_session::payload_offset(frame)});
    }
    return out;
}

const std::vector<scale_connect_data>& command_context::scales() const { return session_.scales(); }
void command_context::set_serial_number(const std::string& ip, const std::string& serial) { session_.set_serial_number(ip, serial); }
const std::map<std::string, int>& command_context::results() const { return session_.live_results(); }
void command_context::set_result(const std::string& ip, int code) { session_.store_result(ip, code); }
void command_context::clear_results() { session_.clear_results(); }

bool command_context::stop_requested() const { return d_.stop_requested_.load(); }

// A given body wins over the row's handler, but the row must still exist, because the sub-context
// runs under it: run(x, body) with an unknown x gives err::unexpected.
int command_context::run(CommandType other, const command_handler& body) {
    const command_row* row = find_command(other);
    const command_handler& handler = body ? body : row ? row->handler : body;
    if (!row || !handler) {
        Logger::e(std::string(name_) + ": no handler for command " + std::to_string(other));
        return err::unexpected;
    }
    command_context sub(d_, *row);
    return handler(sub);
}

// The map's operator[] makes an empty slot on first lookup, which area_state() then fills with a
// new object.
std::shared_ptr<void>& command_context::area_slot(const std::type_info& type) { return d_.area_states_[std::type_index(type)]; }

stream_access command_context::access() const { return stream_access(d_); }

// first_listed fills the first entry and the time-out and says whether the list holds any entry;
// the texts pointer is shared, not copied.
stream_view stream_access::view() const {
    stream_view v;
    v.listed = d_->session_.first_listed(v.first, v.timeout);
    v.texts = d_->texts();
    return v;
}
