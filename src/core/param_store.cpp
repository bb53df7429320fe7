// Typed access to the parameter maps, with the log lines every parameter read and write leaves.

#include <filesystem>

#include "core/param_store.h"
#include "core/param_ids.h"
#include "core/param_names.h"
#include "errors/error_codes.h"
#include "log/logger.h"
#include "utils/device_utils.h"

namespace {

// Builds the opening of a parameter's log description. get_param_info_for_log then appends the
// number, a closing bracket, the logged name if there is one, and a closing quote. An Int with
// number 12 and no logged name therefore reads int param "(12)".
const char* kind_prefix(DataType kind) {
    switch (kind) {
        case DataType::Int: return "int param \"(";
        case DataType::ByteArray: return "bytes array param \"(";
        case DataType::String: return "string param \"(";
    }
    // Reached only for a DataType value outside the three handled here, which then gets no prefix.
    return "";
}

// Names the kind actually stored, for use in the wrong-type message.
const char* kind_word(DataType kind) {
    switch (kind) {
        case DataType::Int: return "int";
        case DataType::ByteArray: return "bytes array";
        case DataType::String: return "string";
    }
    return "";
}

// The scale password and the new password never reach the log in the clear, whatever their kind.
bool is_secret(ParamType p) { return p == param::AdminPassword || p == param::NewPassword; }
// The same eight stars are shown whatever the value, so neither the secret nor its length reaches
// the log.
constexpr const char* masked = "********";

// Only these three parameters are rewritten under the root folder when they are set. Every other
// byte array is stored as given.
bool is_path_param(ParamType p) { return p == param::FolderPath || p == param::FilePath || p == param::FolderForSaveFile; }

// Decodes the whole buffer, then keeps at most limit characters of the text for the log.
std::string as_text_prefix(const byte_buffer& value, std::size_t limit) {
    std::string text = device_utils::parse_string_from_byte_array(value);
    if (text.size() > limit) text.resize(limit);
    return text;
}

}  // namespace

// info describes the kind that was asked for and stored names the kind that was found, so the line
// shows both.
void logging_wrong_type(const std::string& info, DataType stored) {
    Logger::e("get " + info + ": wrong type! As " + kind_word(stored) + " in driver");
}

// The root folder starts as the process's working folder at the time of construction. The logged
// names are computed once here rather than on every log line.
param_store::param_store() {
    reset_root_folder();
    param_name_of_ = logged_names();
}

// kind is the kind the caller asked for, not the one stored, so a wrong-type line shows the
// requested kind in its prefix.
std::string param_store::get_param_info_for_log(ParamType p, DataType kind) const {
    std::string info = kind_prefix(kind) + std::to_string(p) + ")";
    auto it = param_name_of_.find(p);
    if (it != param_name_of_.end()) info += " " + it->second;
    return info + "\"";
}

namespace {

// The getter's out type selects the overload: ints in decimal, wide strings converted to narrow
// text, byte buffers as a hex dump.
std::string value_text(int v) { return std::to_string(v); }
std::string value_text(const std::wstring& v) { return device_utils::str(v); }
std::string value_text(const byte_buffer& v) { return device_utils::hex_dump(v); }

// The one typed getter: -7 absent, -8 another kind (each with its log line), -1000 after an
// exception; the out-argument is written only on 0.
template <class Param, class Value>
int get_typed(const param_store& d, const char* name, ParamType p, param_map& map, DataType kind, Value& out, bool log) {
    try {
        auto it = map.find(p);
        // When p is absent, out keeps whatever the caller put there.
        if (it == map.end()) {
            if (log) Logger::w("get " + d.get_param_info_for_log(p, kind) + ": not found!");
            return err::missing_param;
        }
        // This kind check guards the static_cast below, which relies on get_type matching the
        // concrete class.
        if (it->second->get_type() != kind) {
            if (log) logging_wrong_type(d.get_param_info_for_log(p, kind), it->second->get_type());
            return err::wrong_type;
        }
        // Copies the stored value. This is the only write to out, so after any error the caller's
        // value is left unchanged.
        out = static_cast<const Param&>(*it->second).value;
        // The enabled check skips building the line, hex dump included, when info logging is off.
        // Secret parameters show only the mask.
        if (log && Logger::enabled(Logger::info)) Logger::i("get " + d.get_param_info_for_log(p, kind) + ": " + (is_secret(p) ? masked : value_text(out)));
        return err::ok;
    } catch (const std::exception& e) {
        Logger::e(std::string(name) + " error for param_type " + std::to_string(p) + ": " + e.what());
        return err::unexpected;
    }
}

}  // namespace

// The lock is recursive because get_param_as_text holds it while it calls these getters. trace
// gets false for reads and true for writes throughout this file.
int param_store::get_int_param(ParamType p, param_map& map, int& out, bool log) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    trace(p, map, false);
    return get_typed<param_int>(*this, "get_int_param", p, map, DataType::Int, out, log);
}

int param_store::get_string_param(ParamType p, param_map& map, std::wstring& out, bool log) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    trace(p, map, false);
    return get_typed<param_string>(*this, "get_string_param", p, map, DataType::String, out, log);
}

int param_store::get_bytes_array_param(ParamType p, param_map& map, byte_buffer& out, bool log) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    trace(p, map, false);
    return get_typed<param_bytearray>(*this, "get_bytes_array_param", p, map, DataType::ByteArray, out, log);
}

int param_store::set_int_param(ParamType p, param_map& map, int value, bool log) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    trace(p, map, true);
    try {
        // The line is logged before the store. An exception while logging therefore leaves the old
        // value in place and returns the exception code.
        if (log && Logger::enabled(Logger::info)) Logger::i("set " + get_param_info_for_log(p, DataType::Int) + ": " + (is_secret(p) ? masked : std::to_string(value)));
        // Replaces any earlier value of p, whatever its kind; the old object is freed along with
        // its unique_ptr.
        map[p] = std::make_unique<param_int>(value);
        return err::ok;
    } catch (const std::exception& e) {
        Logger::e("set_int_param error for param_type " + std::to_string(p) + ": " + e.what());
        return err::unexpected;
    }
}

int param_store::set_string_param(ParamType p, param_map& map, const std::wstring& value, bool log) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    trace(p, map, true);
    try {
        // Here the value is stored before the log line. An exception while logging therefore
        // returns the exception code with the new value already in place.
        map[p] = std::make_unique<param_string>(value);
        if (log && Logger::enabled(Logger::info)) Logger::i("set " + get_param_info_for_log(p, DataType::String) + ": " + (is_secret(p) ? masked : device_utils::str(value)));
        return err::ok;
    } catch (const std::exception& e) {
        Logger::e(std::string("set_string_param error: ") + e.what());
        return err::unexpected;
    }
}

int param_store::set_bytes_array_param(ParamType p, param_map& map, const byte_buffer& value, bool log) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    trace(p, map, true);
    try {
        if (log && Logger::enabled(Logger::info)) {
            // A secret byte array gets neither a hex dump nor its text.
            if (is_secret(p)) {
                Logger::i("set " + get_param_info_for_log(p, DataType::ByteArray) + ": " + masked);
            } else {
                Logger::i("set " + get_param_info_for_log(p, DataType::ByteArray) + ": " + device_utils::hex_dump(value));
                // The text form is cut to at most 100 characters.
                Logger::i("as string: " + as_text_prefix(value, std::min<std::size_t>(value.size(), 100)));
            }
        }
        // Works on a copy: the path rewrite changes it, while the caller's buffer stays as given.
        byte_buffer stored = value;
        // A refused path returns before the map is touched, so any earlier value of p stays in
        // place.
        if (is_path_param(p) && !place_under_root_folder(p, stored, log)) return err::bad_value;
        map[p] = std::make_unique<param_bytearray>(std::move(stored));
        return err::ok;
    } catch (const std::exception& e) {
        Logger::e(std::string("set_bytes_array_param error: ") + e.what());
        return err::unexpected;
    }
}

// Makes a relative path absolute by joining it to the root folder, and keeps a path with a root
// directory as it is. It returns false only for a path that would climb above the root. On
// Windows, a path with a drive but no root directory, such as C:x, counts as relative here.
bool param_store::place_under_root_folder(ParamType p, byte_buffer& value, bool log) {
    namespace fs = std::filesystem;
    const std::string given = device_utils::parse_string_from_byte_array(value);
    if (fs::u8path(given).has_root_directory()) return true;

    // Its leading dots and separators go; a ".." further on that would still climb out is refused.
    const std::size_t start = given.find_first_not_of("./\\");
    const std::string rest = start == std::string::npos ? std::string() : given.substr(start);
    const fs::path normal = fs::u8path(rest).lexically_normal();
    if (!normal.empty() && *normal.begin() == "..") {
        Logger::e("change bytes array param (" + std::to_string(p) + "): " + given +
                  " climbs above the root folder, refused");
        return false;
    }
    // Paths travel as UTF-8: on Windows the ANSI code page cannot hold every name.
    const fs::path joined = fs::u8path(device_utils::parse_string_from_byte_array(root_folder_)) / fs::u8path(rest);
    const std::string text = joined.u8string();
    // The parameter now holds the joined path, and later reads return that path.
    value = device_utils::parse_byte_array_from_string(text);
    if (log) {
        Logger::i("change bytes array param (" + std::to_string(p) + "): " + device_utils::hex_dump(value, value.size()));
        Logger::i("as string: " + text);
    }
    return true;
}

// Tests for presence only. kind serves just the log line, and a parameter stored as another kind
// still counts as found.
bool param_store::checkParamInMap(ParamType p, param_map& map, DataType kind, bool log) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    trace(p, map, false);
    if (map.count(p)) return true;
    if (log) Logger::w("get " + get_param_info_for_log(p, kind) + ": not found!");
    return false;
}

// Reads a result from output_ as text, whatever its stored kind: strings are converted, byte
// arrays decoded and ints written in decimal. The check passes String only for the wording of its
// not-found message.
int param_store::get_param_as_text(ParamType p, std::string& out) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (!checkParamInMap(p, output_, DataType::String, true)) return err::missing_param;
    switch (output_.at(p)->get_type()) {
        case DataType::String: {
            std::wstring value;
            // The inner getter takes the same recursive lock again and logs the read itself.
            const int r = get_string_param(p, output_, value);
            out = device_utils::str(value);
            return r;
        }
        case DataType::ByteArray: {
            byte_buffer value;
            const int r = get_bytes_array_param(p, output_, value);
            out = device_utils::parse_string_from_byte_array(value);
            return r;
        }
        case DataType::Int: {
            int value = 0;
            const int r = get_int_param(p, output_, value);
            out = std::to_string(value);
            return r;
        }
    }
    // Reached only for a kind outside the three cases.
    return err::unexpected;
}

bool param_store::contains(const param_map& map, ParamType p) const {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    trace(p, map, false);
    return map.count(p) != 0;
}

// Erasing a number that is absent does nothing.
void param_store::erase(param_map& map, ParamType p) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    trace(p, map, true);
    map.erase(p);
}

// Unlike erase, clear makes no trace call.
void param_store::clear(param_map& map) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    map.clear();
}

// Returns a copy under the lock, so a later set_root_folder cannot change what the caller holds.
byte_buffer param_store::root_folder() const {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return root_folder_;
}

void param_store::set_root_folder(const byte_buffer& folder) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    root_folder_ = folder;
}

// Takes the working folder at the time of the call, as UTF-8 bytes. std::filesystem::current_path
// throws if it cannot read the folder, and in the constructor that exception propagates out.
void param_store::reset_root_folder() {
    set_root_folder(device_utils::parse_byte_array_from_string(std::filesystem::current_path().u8string()));
}
