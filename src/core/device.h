#pragma once
// The driver object behind one Java handle. Every command handler is a member: it takes nothing and
// answers a result code (ErrorType). Handlers of one area live together in src/<area>/.

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/command_table.h"
#include "core/params.h"
#include "core/scale_connect_data.h"
#include "protocol/types.h"

namespace boost::asio {
class io_context;
}
class errors_text;
class permanent_tcp_client;

class device {
public:
    device();
    ~device();
    device(const device&) = delete;
    device& operator=(const device&) = delete;

    // ---- dispatch ----
    int do_command(CommandType command);

    // ---- parameter access (log = true unless stated) ----
    int get_int_param(ParamType p, param_map& map, int& out, bool log = true);
    int get_string_param(ParamType p, param_map& map, std::wstring& out, bool log = true);
    int get_bytes_array_param(ParamType p, param_map& map, byte_buffer& out, bool log = true);
    int set_int_param(ParamType p, param_map& map, int value, bool log = true);
    int set_string_param(ParamType p, param_map& map, const std::wstring& value, bool log = true);
    int set_bytes_array_param(ParamType p, param_map& map, const byte_buffer& value, bool log = true);
    bool checkParamInMap(ParamType p, param_map& map, DataType kind, bool log);
    DataType checkParamDataType(ParamType p, param_map& map);
    bool parameters_validation(ParamType p, param_map& map);
    bool parameters_validation(const std::vector<ParamType>& list, param_map& map);
    std::string get_param_info_for_log(ParamType p, DataType kind) const;

    // Checked reads of input parameters for building payloads. Upper bounds compare the value as an
    // unsigned 32-bit number, so a negative value fails them: -7 absent, -8 wrong kind, -104 out of range.
    int input_uint(ParamType p, std::uint32_t min, std::uint32_t max, std::uint32_t& out);
    // As input_uint, but an absent parameter gives `fallback` (a wrong kind is still -8).
    int optional_input_uint(ParamType p, std::uint32_t min, std::uint32_t max, std::uint32_t fallback,
                            std::uint32_t& out);

    // ---- framing and exchange ----
    int send_command(bool with_password, const byte_buffer& code, const byte_buffer& data);
    int send_command(bool with_password, const byte_buffer& code);
    int response_validation(byte_buffer reply);
    // The opcode bytes of a command (empty for a command without one).
    byte_buffer command_code(CommandType command) const;
    // The first stored reply (lowest address) or nullptr when none is stored.
    const byte_buffer* first_reply() const;
    // Checks that the first stored reply holds `need` payload bytes after `offset`:
    // 0, -1 (no reply) or -101 (too short).
    int check_first_reply(std::size_t offset, std::size_t need) const;

    // ---- Java-side calls that are not commands ----
    int change_locale(const std::wstring& name);
    std::shared_ptr<const errors_text> texts() const;
    std::map<std::string, int> command_results() const { return command_results_; }
    void request_stop();  // the stop path of command 127 from a second thread

    // ---- handlers: scale list and connections ----
    int connect();
    int add_ip_to_list();
    int clear_ip_list();
    int change_driver_root_folder();
    int disconnect();
    int change_driver_connection_type();
    int stop_command();

    // ---- handlers: results, texts, versions ----
    int get_driver_version();
    int get_error_description();
    int get_result_list();
    int get_db_schema_version();
    int change_driver_lang();

    // ---- handlers: scale state, identity and actions ----
    int query_state_scale();
    int beep();
    int set_zero();
    int set_tare();
    int reload_front_application();
    int get_tovalen_protocol_version();
    int get_front_app_version();
    int get_model_scale_version();
    int get_serial_number();
    int get_scale_information();

    // ---- handlers: legacy PLU and message records, blocks ----
    int set_plu_data();
    int get_plu_data();
    int set_plu_data_utf8();
    int get_plu_data_utf8();
    int set_plu_data_extended();
    int set_plu_data_extended_utf8();
    int get_plu_data_extended();
    int get_plu_data_extended_utf8();
    int get_plu_count();
    int get_using_group_code();
    int set_using_group_code();
    int set_message_data();
    int set_message_data_utf8();
    int get_message_data();
    int get_message_data_utf8();
    int add_plu_to_block();
    int add_plu_to_block_utf8();
    int add_message_to_block();
    int add_message_to_block_utf8();
    int set_plu_block_data();
    int set_message_block_data();

    // ---- state, readable by handlers of every area ----
    std::wstring driver_version_;
    std::wstring driver_version_without_date_;
    std::wstring driver_protocol_version_;
    std::wstring db_schema_version_;
    param_map input_params_;
    param_map output_params_;
    std::map<std::string, byte_buffer> responses_;
    bool permanent_connection_ = false;
    std::map<std::string, std::shared_ptr<permanent_tcp_client>> permanent_clients_;
    std::map<std::string, std::shared_ptr<boost::asio::io_context>> io_contexts_;
    int timeout_ = 4;
    // Set for the whole run of a command, so that a second command is refused until it returns.
    std::atomic<bool> busy_{false};
    // Set by the stop command from another thread; the running command and its polls read it.
    std::atomic<bool> stop_requested_{false};
    std::vector<scale_connect_data> ip_list_;
    std::map<std::string, int> command_results_;
    byte_buffer root_folder_;
    std::map<CommandType, byte_buffer> command_codes_;
    std::map<CommandType, bool> broadcast_validation_;
    std::map<std::string, ParamType> param_names_;

private:
    void place_under_root_folder(ParamType p, byte_buffer& value, bool log);
    void set_texts(std::shared_ptr<const errors_text> texts);

    // Replaced by command 90 while another thread may read it: always loaded and stored atomically.
    std::shared_ptr<const errors_text> error_texts_;
    // Number -> first name in byte order of the names; built once so a log line needs no scan.
    std::map<ParamType, std::string> param_name_of_;
};
