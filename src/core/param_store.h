#pragma once
// The parameters of one driver object: the input map Java writes and commands read, the output map
// commands write and Java reads, the typed access with the log lines every read and write leaves, and
// the root folder that relative paths are placed under. Java threads may call the getters and setters
// while another thread runs a command, so every access takes the store's lock.

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "base/types.h"
#include "core/params.h"

// What a command read of the inputs and wrote anywhere, recorded only when a test asks for it.
struct param_trace {
    std::set<ParamType> read;       // inputs read or looked for
    std::set<ParamType> written;    // outputs written
    std::set<ParamType> rewritten;  // inputs written or erased (collected blocks, defaults)
};

class param_store {
public:
    param_store();
    param_store(const param_store&) = delete;
    param_store& operator=(const param_store&) = delete;

    param_map& inputs() { return input_; }
    param_map& outputs() { return output_; }

    // 0 and `out` written; -7 absent, -8 another kind (each with its log line when `log`).
    int get_int_param(ParamType p, param_map& map, int& out, bool log = true);
    int get_string_param(ParamType p, param_map& map, std::wstring& out, bool log = true);
    int get_bytes_array_param(ParamType p, param_map& map, byte_buffer& out, bool log = true);
    int set_int_param(ParamType p, param_map& map, int value, bool log = true);
    int set_string_param(ParamType p, param_map& map, const std::wstring& value, bool log = true);
    // A path parameter given relative is placed under the root folder.
    int set_bytes_array_param(ParamType p, param_map& map, const byte_buffer& value, bool log = true);
    // True when the map holds `p`; otherwise the not-found warning under the name of `kind` when `log`.
    bool checkParamInMap(ParamType p, param_map& map, DataType kind, bool log);
    bool contains(const param_map& map, ParamType p) const;
    void erase(param_map& map, ParamType p);
    void clear(param_map& map);
    // Any stored kind of an output as text (an int in decimal, bytes as they are).
    int get_param_as_text(ParamType p, std::string& out);
    std::string get_param_info_for_log(ParamType p, DataType kind) const;

    byte_buffer root_folder() const;
    void set_root_folder(const byte_buffer& folder);
    // Back to the process's working folder.
    void reset_root_folder();

private:
    friend struct device_test_access;

    // False when a relative path would climb above the root folder.
    bool place_under_root_folder(ParamType p, byte_buffer& value, bool log);
    // Records a read of the input map or a write of either map when a trace is set.
    void trace(ParamType p, const param_map& map, bool write) const {
        if (!trace_) return;
        if (&map != &input_) {
            if (write) trace_->written.insert(p);
        } else {
            (write ? trace_->rewritten : trace_->read).insert(p);
        }
    }

    mutable std::recursive_mutex mutex_;
    param_map input_;
    param_map output_;
    byte_buffer root_folder_;
    // Number -> first name in byte order of the names; built once so a log line needs no scan.
    std::map<ParamType, std::string> param_name_of_;
    param_trace* trace_ = nullptr;  // set only by tests: what the running command reads and writes
};
