#pragma once
// The driver object behind one Java handle: the dispatcher over its parameter store and its scale
// session. It runs one command at a time under the command's row, refuses what may not run, clears
// the maps, answers the stop command from another thread, and holds what the areas keep across
// commands. Handlers live in their areas (the core's own in core_commands.cpp) and reach the units
// only through the command context.

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <typeindex>

#include "base/types.h"
#include "core/param_store.h"
#include "core/scale_session.h"

class errors_text;

class device {
public:
    device();
    ~device();
    device(const device&) = delete;
    device& operator=(const device&) = delete;

    // ---- the Java-side calls ----
    int do_command(CommandType command);
    // Setters write the input map, getters read the output map (log = true unless stated).
    int set_int_param(ParamType p, int value, bool log = true) { return params_.set_int_param(p, params_.inputs(), value, log); }
    int set_string_param(ParamType p, const std::wstring& value, bool log = true) {
        return params_.set_string_param(p, params_.inputs(), value, log);
    }
    int set_bytes_array_param(ParamType p, const byte_buffer& value, bool log = true) {
        return params_.set_bytes_array_param(p, params_.inputs(), value, log);
    }
    int get_int_param(ParamType p, int& out, bool log = true) { return params_.get_int_param(p, params_.outputs(), out, log); }
    int get_string_param(ParamType p, std::wstring& out, bool log = true) {
        return params_.get_string_param(p, params_.outputs(), out, log);
    }
    int get_bytes_array_param(ParamType p, byte_buffer& out, bool log = true) {
        return params_.get_bytes_array_param(p, params_.outputs(), out, log);
    }
    // Any stored kind of an output as text (an int in decimal, bytes as they are), so that the string
    // getter never answers -8.
    int get_param_as_text(ParamType p, std::string& out) { return params_.get_param_as_text(p, out); }
    std::string get_param_info_for_log(ParamType p, DataType kind) const { return params_.get_param_info_for_log(p, kind); }
    int change_locale(const std::wstring& name);
    std::shared_ptr<const errors_text> texts() const;
    void set_texts(std::shared_ptr<const errors_text> texts);
    std::map<std::string, int> command_results() const { return session_.results(); }
    // One "address:code:text" entry per scale in the current language.
    std::vector<std::string> result_entries() const;
    void request_stop();  // the stop path of command 127 from a second thread

private:
    friend class command_context;
    friend class stream_access;
    friend struct device_test_access;

    // Set for the whole run of a command, so that a second command is refused until it returns.
    std::atomic<bool> busy_{false};
    // Set by the stop command from another thread; the running command, its exchanges and its polls read it.
    std::atomic<bool> stop_requested_{false};
    param_store params_;
    scale_session session_{stop_requested_};
    // Replaced by command 90 while another thread may read it: always loaded and stored atomically.
    std::shared_ptr<const errors_text> error_texts_;

    // What an area keeps across commands (collections, a background stream), one object per type.
    // Declared last so it goes first: a stream that reads the session must end while the session stands.
    std::map<std::type_index, std::shared_ptr<void>> area_states_;
};
