// The commands the core answers itself: the scale list and connections, results and texts, versions, stop.

#include <algorithm>
#include <filesystem>

#include "core/command_context.h"
#include "core/command_ids.h"
#include "core/command_io.h"
#include "core/device.h"
#include "core/param_ids.h"
#include "core/param_values.h"
#include "core/versions.h"
#include "errors/error_codes.h"
#include "errors/errors_text.h"
#include "log/logger.h"
#include "utils/device_utils.h"

// The units behind a context, which only these commands reach: they manage the scale list, the
// connections, the texts and the parameter maps themselves.
struct core_access {
    // Each accessor returns a reference to the context's own member, not a copy, so a change made
    // through it (the list emptied, an output written) stays in the context after the handler
    // returns.
    static device& dispatcher(command_context& c) { return c.d_; }
    static param_store& params(command_context& c) { return c.params_; }
    static scale_session& session(command_context& c) { return c.session_; }
};

namespace {

// The three string inputs that together make up a scale. add_ip_to_list and connect_steps both go
// through them in this order, so the first one missing is the one a failure is about. The vector
// is made with new and never freed, so it outlives the program's static destructors.
const std::vector<ParamType>& scale_params = *new std::vector<ParamType>{param::Ip, param::Port, param::AdminPassword};

int add_ip_to_list(command_context& c) {
    param_store& params = core_access::params(c);
    scale_session& session = core_access::session(c);
    // Presence of all three is checked before any is read, so a missing one answers
    // err::missing_param and nothing is converted or listed.
    for (ParamType p : scale_params)
        if (!params.checkParamInMap(p, params.inputs(), DataType::String, true)) return err::missing_param;

    std::wstring ip, port, password;
    if (int r = c.get_string(param::Ip, ip)) return r;
    if (int r = c.get_string(param::Port, port)) return r;
    if (int r = c.get_string(param::AdminPassword, password)) return r;
    int protocol = 0;
    // Any failure to read Protocol, whether it is absent or set with another setter, leaves 0,
    // which the row documents with or_else("0") and drops_wrong_kind(). A value outside
    // values::protocols is stored as given.
    if (c.get_int(param::Protocol, protocol) != err::ok) protocol = 0;

    scale_connect_data entry{device_utils::str(ip), device_utils::str(port), device_utils::str(password), protocol, {}};
    // Only the address is passed to the check, so the port plays no part in it. A second entry
    // with the same address is refused with err::ip_already_listed, and the list stays as it was.
    if (session.listed(entry.ip)) return err::ip_already_listed;
    // The length is counted on the wide string before conversion. A password of any other length
    // is still listed; this warning is the only sign of it.
    if (password.size() != 4)
        Logger::w("'add_ip_to_list' the password of " + entry.ip + " is not four characters long: zero bytes are sent in its place");
    session.add(std::move(entry));
    Logger::i("'add_ip_to_list' ip_address_list size = " + std::to_string(session.scales().size()));
    return err::ok;
}

// Always answers err::ok. connect_steps calls it directly and ignores its answer, both to replace
// the list and to empty it after a failed version request.
int clear_ip_list(command_context& c) {
    scale_session& session = core_access::session(c);
    session.clear_list();
    Logger::i("clear_ip_list ip_address_list size = " + std::to_string(session.scales().size()));
    return err::ok;
}

int connect_steps(command_context& c) {
    param_store& params = core_access::params(c);
    scale_session& session = core_access::session(c);
    Logger::i("'connect' start");
    // Checks run before anything changes. With ConnectTimeout 0 the answer is err::bad_value and
    // the list and time-out are untouched. With it absent, or set with another setter,
    // given_timeout is false and the earlier time-out stays.
    int timeout = 0;
    const bool given_timeout = c.get_int(param::ConnectTimeout, timeout) == err::ok;
    // Below a second every exchange would fail at once: refuse it before anything changes.
    if (given_timeout && timeout < 1) {
        Logger::e("'connect' ConnectTimeout must be at least 1 second, not " + std::to_string(timeout));
        return err::bad_value;
    }
    const bool all_present = std::all_of(scale_params.begin(), scale_params.end(), [&params](ParamType p) {
        return params.checkParamInMap(p, params.inputs(), DataType::String, true);
    });
    // Each of the three is read here only for its result code. A failing read returns before
    // clear_ip_list, so the old list survives. Without all three present, any of them that was
    // given is ignored and the listed scales are used.
    if (all_present) {
        // Check the new scale's parameters before the old list is given up.
        std::wstring text;
        for (ParamType p : scale_params)
            if (int r = c.get_string(p, text)) return r;
        clear_ip_list(c);
    }
    // The list is empty either because it was just cleared or because nothing was listed.
    // add_ip_to_list then reads the three again, and with none given it answers
    // err::missing_param.
    if (session.scales().empty()) {
        if (int r = add_ip_to_list(c)) return r;
    }
    // The time-out is stored only once the list is settled, so a failing add leaves the earlier
    // time-out in place.
    if (given_timeout) session.set_timeout(timeout);

    // Connections are opened before the first request in kept-open mode. A failure to open returns
    // its code without emptying the list.
    if (session.kept_open()) {
        if (int r = session.open_kept_open()) return r;
    }

    // A failed version request empties the list and closes the kept-open connections, so a failed
    // connect leaves no scale listed.
    if (int r = c.run(cmd::get_tovalen_protocol_version)) {
        clear_ip_list(c);
        if (session.kept_open()) session.disconnect();
        Logger::e("'connect' error=" + std::to_string(r));
        return r;
    }
    // The version request's results are cleared so that, after success, the result list holds only
    // the serial-number request's results. That request's answer is ignored: connect answers
    // err::ok whatever it returns.
    c.clear_results();
    c.run(cmd::get_serial_number);
    return err::ok;
}

// Any exception thrown by the steps becomes err::unexpected, after closing the kept-open
// connections. Unlike a failed version request, this path does not empty the list.
int connect(command_context& c) {
    scale_session& session = core_access::session(c);
    try {
        return connect_steps(c);
    } catch (const std::exception& e) {
        if (session.kept_open()) session.disconnect();
        Logger::e(std::string("'connect' error: ") + e.what());
        return err::unexpected;
    } catch (...) {
        if (session.kept_open()) session.disconnect();
        Logger::e("'connect' error");
        return err::unexpected;
    }
}

int disconnect(command_context& c) { return core_access::session(c).disconnect(); }

// A failed read of ConnectionType gives 0. Any nonzero value turns kept-open mode on, so 2 acts as
// 1. Only the flag changes here; connect_steps opens the connections later.
int change_driver_connection_type(command_context& c) {
    Logger::i("'change_driver_connection_type' start");
    int value = 0;
    if (c.get_int(param::ConnectionType, value) != err::ok) value = 0;
    core_access::session(c).set_kept_open(value != 0);
    return err::ok;
}

// A failed read does not keep the old folder: reset_root_folder runs before the code is returned.
// The input is erased because this row keeps the input map, so a second run that does not set it
// again finds it absent.
int change_driver_root_folder(command_context& c) {
    param_store& params = core_access::params(c);
    Logger::i("'change_driver_root_folder' start");
    byte_buffer folder;
    if (int r = c.get_bytes(param::DriverRootFolder, folder)) {
        params.reset_root_folder();
        return r;
    }
    c.erase_input(param::DriverRootFolder);
    // has_root_directory rejects a relative folder such as "logs" with err::bad_value, leaving the
    // root as it was. On Windows, "C:data" has a root name but no root directory and is refused,
    // while "/x" is accepted.
    if (!std::filesystem::u8path(device_utils::parse_string_from_byte_array(folder)).has_root_directory()) return err::bad_value;
    params.set_root_folder(folder);
    return err::ok;
}

int get_driver_version(command_context& c) {
    Logger::i("'get_driver_version' start");
    param_store& params = core_access::params(c);
    // The command answers whatever code set_string_param gives for writing the output.
    return params.set_string_param(param::DriverVersion, params.outputs(), get_const_driver_version());
}

int get_db_schema_version(command_context& c) {
    Logger::i("'get_db_schema_version' start");
    param_store& params = core_access::params(c);
    return params.set_string_param(param::ScaleDBSchemaVersion, params.outputs(), get_const_db_schema_version());
}

// ErrorCode is required, and its read code is returned as it is. The text comes from the
// dispatcher's current table, so it follows the last successful change_driver_lang, and it is
// converted to bytes for the utf8 output.
int get_error_description(command_context& c) {
    param_store& params = core_access::params(c);
    int code = 0;
    if (int r = c.get_int(param::ErrorCode, code)) return r;
    return params.set_bytes_array_param(param::ErrorDescription, params.outputs(),
                                        device_utils::parse_byte_array_from_string(core_access::dispatcher(c).texts()->get_text(code)));
}

int get_result_list(command_context& c) {
    param_store& params = core_access::params(c);
    std::string list;
    // Every entry is followed by ";", the last one too. Entries "a" and "b" give "a;b;", and an
    // empty result list gives an empty byte array.
    for (const std::string& entry : core_access::dispatcher(c).result_entries()) list += entry + ";";
    return params.set_bytes_array_param(param::CommandResults, params.outputs(), device_utils::parse_byte_array_from_string(list));
}

int change_driver_lang(command_context& c) {
    Logger::i("'change_driver_lang' start");
    std::wstring language;
    if (int r = c.get_string(param::Localization, language)) return r;
    // make_errors_text gives nothing for a language it lacks. The command then answers
    // err::bad_value and the current texts stay. Otherwise the new table is moved into the
    // dispatcher.
    auto table = make_errors_text(device_utils::str(language));
    if (!table) return err::bad_value;
    core_access::dispatcher(c).set_texts(std::move(table));
    return err::ok;
}

int stop_command(command_context& c) {
    // Reached only when no other command runs: there is nothing to stop.
    c.log_start();
    return err::ok;
}

}  // namespace

// Every row here sends no request of its own (no_opcode) and has no password part or secret bytes.
// Connect alone is group::allowed; the rest run locally. Three rows keep the input map:
// get_result_list, get_db_schema_version and change_driver_root_folder.
const command_table& core_commands() {
    using namespace param;
    using k = value_kind;
    // A scale listed with another protocol is never sent a request.
    static const char* const unreached = "the scale is listed, but no request reaches it: each answers -1";
    // Built once, at the first call, and made with new so that it is never destroyed. The
    // references the index holds into it therefore stay valid for a lookup made while the process
    // exits.
    static const command_table& rows = *new command_table{
        {cmd::connect, connect, no_opcode, password::no, group::allowed, input::cleared, 0,
         {{opt(Ip, k::text).says("with Port and AdminPassword, all three set: the list is emptied and holds this one scale "
                                 "(one of them not a string: -8, and the list stays as it was). Without all three the listed "
                                 "scales are used and those given are ignored, the log naming the first one missing as not "
                                 "found; with no scale listed the command then answers -7"),
          opt(Port, k::text).says("counts only with Ip and AdminPassword (see Ip)"),
          opt(AdminPassword, k::text).says("counts only with Ip and Port (see Ip)"),
          opt(Protocol, k::integer).one_of(values::protocols).or_else("0").says("read only when Ip, Port and AdminPassword list a new scale").others(unreached)
              .drops_wrong_kind(),
          opt(ConnectTimeout, k::integer).range(1, 0x7FFFFFFF).or_else("the time-out set before (4)").drops_wrong_kind()},
         {{ScaleProtocolVersion, k::text, "the scale's protocol version; with several scales listed, that of the last in the "
                                          "text order of the addresses"},
          {DriverProtocolVersion, k::text, "the protocol version of this library"},
          param_out{SerialNumber, k::text, "one scale listed: its serial number; several: each scale's address and serial "
                                           "number in list order, as \"127.0.0.9: SN1; 127.0.0.10: SN2; \""}
              .only_when("several scales are listed or the one listed answered the serial-number request, and that request "
                         "was not stopped: after a CONNECT stopped during it (STOP_COMMAND) reading SerialNumber answers -7, "
                         "with one scale listed or several")},
         "Asks every listed scale for its protocol version, then for its serial number; in kept-open mode it first opens the connections.",
         "when the protocol-version request fails on a scale (no answer, a status, a reply too short), the command answers "
         "that scale's code (several listed: -111), empties the list, and the result list shows that request's results. "
         "A protocol version older or newer than this library's is no failure here: the scale connects and its result reads 0. "
         "Only GET_TOVALEN_PROTOCOL_VERSION gives the verdict (-108 older, -107 newer), in its result list; after this command "
         "compare ScaleProtocolVersion with DriverProtocolVersion. When the serial-number request fails, the command still "
         "answers 0 and keeps the list: the result list, which then holds that request's results, alone shows the failure "
         "(no answer: -1; a status: that status). Stopped during that request, it answers 0 and keeps the list too: every "
         "listed scale reads -9 in the result list, and SerialNumber is not written"}},
        {cmd::get_driver_version, get_driver_version, no_opcode, password::no, group::local, input::cleared, 0,
         {{}, {{DriverVersion, k::text}}, "Gives the version of this library."}},
        {cmd::add_ip_to_list, add_ip_to_list, no_opcode, password::no, group::local, input::cleared, 0,
         {{req(Ip, k::text), req(Port, k::text), req(AdminPassword, k::text),
          opt(Protocol, k::integer).one_of(values::protocols).or_else("0").others(unreached).drops_wrong_kind()},
         {},
         "Adds a scale to the list; with more than one listed, commands go to all of them."}},
        {cmd::clear_ip_list, clear_ip_list, no_opcode, password::no, group::local, input::cleared, 0,
         {{}, {}, "Empties the scale list."}},
        {cmd::get_error_description, get_error_description, no_opcode, password::no, group::local, input::cleared, 0,
         {{req(ErrorCode, k::integer)}, {{ErrorDescription, k::utf8}}, "Gives the text of a result code."}},
        {cmd::get_result_list, get_result_list, no_opcode, password::no, group::local, input::kept, 0,
         {{}, {{CommandResults, k::utf8}}, "Gives every scale's result of the last command."}},
        {cmd::get_db_schema_version, get_db_schema_version, no_opcode, password::no, group::local, input::kept, 0,
         {{}, {{ScaleDBSchemaVersion, k::text}}, "Gives the schema version of the items document."}},
        {cmd::change_driver_lang, change_driver_lang, no_opcode, password::no, group::local, input::cleared, 0,
         {{req(Localization, k::text).one_of(values::localizations)}, {}, "Chooses the language of the result texts."}},
        {cmd::change_driver_root_folder, change_driver_root_folder, no_opcode, password::no, group::local, input::kept, 0,
         // Not k::path: the root itself is never placed under a root, a relative one is refused.
         {{req(DriverRootFolder, k::utf8)
               .says("an absolute local folder; a relative one is refused with -104 and the root folder stays as it was")
               .taken_out()},
         {},
         "Sets the driver's root folder, under which a relative FolderPath, FilePath or FolderForSaveFile is placed when it is set.",
         "until this command succeeds the root folder is the process's working folder when the driver object was created; "
         "without DriverRootFolder as a byte array the command answers -7 (absent, as on a second run that does not set it "
         "again) or -8 (a string) and the root folder becomes the process's working folder of that moment"}},
        {cmd::stop_command, stop_command, no_opcode, password::no, group::local, input::cleared, 0,
         {{}, {}, "Asks the command running on another thread to stop, and answers 0 at once.",
          "the running command sees the stop only when the exchange under way ends, at the scale's reply or at the time-out "
          "(a request waiting for its reply is not cut short), or, in a command that polls, at its next poll at the latest. "
          "It then answers -9; with several scales listed, a command that adds up its scales' results itself, as "
          "SEND_FILE does, may answer -111 instead, its scales reading -9 in the result list. While another command runs "
          "this one touches neither the inputs nor the outputs; with none running it stops nothing. A CONNECT stopped "
          "during its serial-number request is the exception: as when that request fails otherwise, it answers 0 and "
          "keeps the list, and every listed scale reads -9 in the result list, as in the English entry "
          "\"127.0.0.1:-9:Unknown error (-9)\"; its SerialNumber is not written (reading it answers -7)"}},
        {cmd::disconnect, disconnect, no_opcode, password::no, group::local, input::cleared, 0,
         {{}, {}, "Closes the kept-open connections."}},
        {cmd::change_driver_connection_type, change_driver_connection_type, no_opcode, password::no, group::local, input::cleared, 0,
         {{opt(ConnectionType, k::integer).one_of(values::connection_types).or_else("0").others("taken as 1").drops_wrong_kind()},
         {},
         "Chooses the connection mode of the next CONNECT."}},
    };
    // Each call returns the same table, so registering it again finds the same rows.
    return rows;
}
