// The command context: the device as one handler may see it.

#include "core/command_context.h"

#include <mutex>

#include "core/command_ids.h"
#include "core/device.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "log/logger.h"

command_context::command_context(device& d, const command_row& row) : d_(d), row_(row), name_(command_name(row.number)) {}

void command_context::log_start() const {
    if (Logger::enabled(Logger::info)) Logger::i(std::string("'") + name_ + "' start");
}

int command_context::fail(int code, const std::string& text) const {
    if (code != err::ok) Logger::e(text + std::to_string(code));
    return code;
}

int command_context::get_int(ParamType p, int& out) { return d_.get_int_param(p, d_.input_params_, out); }
int command_context::get_string(ParamType p, std::wstring& out) { return d_.get_string_param(p, d_.input_params_, out); }
int command_context::get_bytes(ParamType p, byte_buffer& out) { return d_.get_bytes_array_param(p, d_.input_params_, out); }
bool command_context::has(ParamType p) const {
    std::lock_guard<std::recursive_mutex> guard(d_.maps_mutex_);
    return d_.input_params_.count(p) != 0;
}

void command_context::report(const std::string& text) { Logger::e(text); }
bool command_context::has_all(const std::vector<ParamType>& list) const {
    for (ParamType p : list) {
        if (p == param::ReservedSlot || has(p)) continue;
        Logger::w("The '" + std::to_string(p) + "' parameter is missing");
        return false;
    }
    return true;
}

int command_context::get_int_quiet(ParamType p, int& out) { return d_.get_int_param(p, d_.input_params_, out, false); }
int command_context::get_bytes_quiet(ParamType p, byte_buffer& out) {
    return d_.get_bytes_array_param(p, d_.input_params_, out, false);
}
void command_context::set_input_bytes(ParamType p, const byte_buffer& v) { d_.set_bytes_array_param(p, d_.input_params_, v, false); }
void command_context::set_input_int(ParamType p, int v) { d_.set_int_param(p, d_.input_params_, v, false); }
void command_context::erase_input(ParamType p) {
    std::lock_guard<std::recursive_mutex> guard(d_.maps_mutex_);
    d_.input_params_.erase(p);
}

void command_context::put_int(ParamType p, int v) { d_.set_int_param(p, d_.output_params_, v); }
void command_context::put_string(ParamType p, const std::wstring& v) { d_.set_string_param(p, d_.output_params_, v); }
void command_context::put_bytes(ParamType p, const byte_buffer& v) { d_.set_bytes_array_param(p, d_.output_params_, v); }
bool command_context::has_output(ParamType p) const {
    std::lock_guard<std::recursive_mutex> guard(d_.maps_mutex_);
    return d_.output_params_.count(p) != 0;
}

int command_context::exchange(const byte_buffer& payload, silence s) { return d_.send_command(row_.code, row_.pw, payload, s, row_.secret_data); }

int command_context::exchange_hiding_tail(const byte_buffer& payload, std::size_t secret_tail) {
    return d_.send_command(row_.code, row_.pw, payload, silence::lost, row_.secret_data, secret_tail);
}

int command_context::exchange_as(CommandType request, const byte_buffer& payload, silence s) {
    const command_row* other = find_command(request);
    if (!other || other->code.size == 0) {
        Logger::e(std::string(name_) + ": no request for command " + std::to_string(request));
        return err::unexpected;
    }
    return d_.send_command(other->code, other->pw, payload, s, other->secret_data);
}

int command_context::exchange_or_log(const byte_buffer& payload, const std::string& failure) {
    return fail(exchange(payload), failure);
}

reply_reader command_context::first_reply() const {
    const byte_buffer* frame = d_.first_reply();
    return reply_reader(frame, frame ? device::payload_offset(*frame) : 0);
}

std::vector<scale_reply> command_context::replies() const {
    std::vector<scale_reply> out;
    for (const auto& [ip, frame] : d_.responses_) {
        const scale_connect_data* scale = nullptr;
        for (const auto& s : d_.ip_list_)
            if (s.ip == ip) scale = &s;
        if (!scale) continue;
        auto result = d_.command_results_.find(ip);
        out.push_back({scale, result == d_.command_results_.end() ? err::no_connection : result->second, &frame,
                       device::payload_offset(frame)});
    }
    return out;
}

const std::vector<scale_connect_data>& command_context::scales() const { return d_.ip_list_; }

void command_context::set_serial_number(const std::string& ip, const std::string& serial) {
    std::lock_guard<std::mutex> lock(d_.scale_list_mutex_);
    for (auto& s : d_.ip_list_)
        if (s.ip == ip) s.serial_number = serial;
}

const std::map<std::string, int>& command_context::results() const { return d_.command_results_; }
void command_context::set_result(const std::string& ip, int code) { d_.store_result(ip, code); }
void command_context::clear_results() { d_.clear_results(); }

bool command_context::stop_requested() const { return d_.stop_requested_.load(); }

int command_context::run(CommandType other) {
    const command_row* row = find_command(other);
    if (!row || !row->handler) {
        Logger::e(std::string(name_) + ": no handler for command " + std::to_string(other));
        return err::unexpected;
    }
    command_context sub(d_, *row);
    return row->handler(sub);
}

std::shared_ptr<void>& command_context::area_slot(const std::type_info& type) { return d_.area_states_[std::type_index(type)]; }

stream_access command_context::access() const { return stream_access(d_); }

stream_view stream_access::view() const {
    stream_view v;
    {
        std::lock_guard<std::mutex> lock(d_->scale_list_mutex_);
        v.listed = !d_->ip_list_.empty();
        if (v.listed) v.first = d_->ip_list_.front();
        v.timeout = d_->timeout_;
    }
    v.texts = d_->texts();
    return v;
}

int stream_access::check_reply(const byte_buffer& reply, const byte_buffer& request_opcode) const {
    return d_->response_validation(reply, request_opcode);
}
