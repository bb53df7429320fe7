#pragma once
// The driver object behind one Java handle: its parameter maps, its list of scales, the exchange with
// them and the dispatch of commands. Handlers live in their areas and reach the device only through
// the command context.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "core/command_table.h"
#include "core/params.h"
#include "core/scale_connect_data.h"
#include "base/types.h"

namespace boost::asio {
class io_context;
}
class errors_text;
class permanent_tcp_client;
class command_context;
enum class silence;

class device {
public:
    device();
    ~device();
    device(const device&) = delete;
    device& operator=(const device&) = delete;

    // ---- the Java-side calls ----
    int do_command(CommandType command);
    // Setters write the input map, getters read the output map (log = true unless stated).
    int set_int_param(ParamType p, int value, bool log = true) { return set_int_param(p, input_params_, value, log); }
    int set_string_param(ParamType p, const std::wstring& value, bool log = true) {
        return set_string_param(p, input_params_, value, log);
    }
    int set_bytes_array_param(ParamType p, const byte_buffer& value, bool log = true) {
        return set_bytes_array_param(p, input_params_, value, log);
    }
    int get_int_param(ParamType p, int& out, bool log = true) { return get_int_param(p, output_params_, out, log); }
    int get_string_param(ParamType p, std::wstring& out, bool log = true) {
        return get_string_param(p, output_params_, out, log);
    }
    int get_bytes_array_param(ParamType p, byte_buffer& out, bool log = true) {
        return get_bytes_array_param(p, output_params_, out, log);
    }
    // Any stored kind of an output as text (an int in decimal, bytes as they are), so that the string
    // getter never answers -8.
    int get_param_as_text(ParamType p, std::string& out);
    int change_locale(const std::wstring& name);
    std::shared_ptr<const errors_text> texts() const;
    std::map<std::string, int> command_results() const {
        std::lock_guard<std::recursive_mutex> guard(maps_mutex_);
        return command_results_;
    }
    void request_stop();  // the stop path of command 127 from a second thread
    std::string get_param_info_for_log(ParamType p, DataType kind) const;

    // ---- core operations the core's own handlers run ----
    int connect();
    int add_ip_to_list();
    int clear_ip_list();
    int disconnect();
    int change_driver_connection_type();
    int change_driver_root_folder();
    int get_driver_version();
    int get_db_schema_version();
    int get_error_description();
    int get_result_list();
    int change_driver_lang();

private:
    friend class command_context;
    friend class stream_access;
    friend struct device_test_access;

    int get_int_param(ParamType p, param_map& map, int& out, bool log = true);
    int get_string_param(ParamType p, param_map& map, std::wstring& out, bool log = true);
    int get_bytes_array_param(ParamType p, param_map& map, byte_buffer& out, bool log = true);
    int set_int_param(ParamType p, param_map& map, int value, bool log = true);
    int set_string_param(ParamType p, param_map& map, const std::wstring& value, bool log = true);
    int set_bytes_array_param(ParamType p, param_map& map, const byte_buffer& value, bool log = true);
    bool checkParamInMap(ParamType p, param_map& map, DataType kind, bool log);

    // Frames one request per listed scale (STX, length, opcode, password part, payload), exchanges it
    // and checks every reply; the per-scale codes go to the results, the total is returned. The first
    // `secret_data` payload bytes are masked in the request dump together with the password part, and
    // the last `secret_tail` bytes as well (a new password inside a payload).
    int send_command(const opcode& code, password pw, const byte_buffer& data, silence s, std::size_t secret_data = 0,
                     std::size_t secret_tail = 0);
    // 0 or the scale's status; -1 no reply, -101 too short, -102 no STX, -103 a wrong length byte or a
    // reply whose opcode is not the request's.
    int response_validation(const byte_buffer& reply, const byte_buffer& request_opcode) const;
    // A bad frame leaves the kept-open connection out of step: it is closed, the next request reopens it.
    void close_kept_open(const std::string& ip);
    // Where a stored reply's payload starts: after STX, LEN, the opcode and the status byte.
    static std::size_t payload_offset(const byte_buffer& reply);
    // The first stored reply (lowest address) or nullptr when none is stored.
    const byte_buffer* first_reply() const;

    // Runs a command's handler from inside another (connect runs the protocol check and the serial numbers).
    int run_handler(CommandType number);
    // The per-scale results are read from other Java threads while a command writes them.
    void store_result(const std::string& ip, int code);
    void clear_results();
    void clear_map(param_map& map);

    void place_under_root_folder(ParamType p, byte_buffer& value, bool log);
    void set_texts(std::shared_ptr<const errors_text> texts);

    // Guards the parameter maps and the per-scale results: Java threads may call the getters, the
    // setters and getResultList on a handle while another thread runs a command on it.
    mutable std::recursive_mutex maps_mutex_;

    std::wstring driver_version_;
    std::wstring db_schema_version_;
    std::wstring driver_protocol_version_;
    param_map input_params_;
    param_map output_params_;
    // Stored under the scale's list entry, not under the address the resolver gave.
    std::map<std::string, byte_buffer> responses_;
    bool permanent_connection_ = false;
    std::map<std::string, std::shared_ptr<permanent_tcp_client>> permanent_clients_;
    // Every kept-open client runs on this one context, so a group command reaches its scales side by side.
    std::shared_ptr<boost::asio::io_context> kept_open_io_;
    // The one-shot clients of every command; made once, kept across commands.
    std::shared_ptr<boost::asio::io_context> one_shot_io_;
    int timeout_ = 4;
    // Set for the whole run of a command, so that a second command is refused until it returns.
    std::atomic<bool> busy_{false};
    // Set by the stop command from another thread; the running command and its polls read it.
    std::atomic<bool> stop_requested_{false};
    std::vector<scale_connect_data> ip_list_;
    std::map<std::string, int> command_results_;
    byte_buffer root_folder_;

    // Replaced by command 90 while another thread may read it: always loaded and stored atomically.
    std::shared_ptr<const errors_text> error_texts_;
    // Number -> first name in byte order of the names; built once so a log line needs no scan.
    std::map<ParamType, std::string> param_name_of_;

    // Taken by every change of the scale list and the time-out, and by a background stream that copies them.
    mutable std::mutex scale_list_mutex_;

    // Set only by tests and fuzzers (through device_test_access): gives each exchange's reply to a request
    // (its opcode and its whole frame) without a network; no value is a silent scale.
    std::function<std::optional<byte_buffer>(const byte_buffer& opcode, const byte_buffer& frame)> injected_reply_;

    // What an area keeps across commands (collections, a background stream), one object per type.
    // Declared last so it goes first: a stream that reads the device must end while the device stands.
    std::map<std::type_index, std::shared_ptr<void>> area_states_;
};
