// What the core's own commands read and write: the scale list, connect, the driver's settings and results.

#include "core/command_ids.h"
#include "core/command_io.h"
#include "core/param_ids.h"
#include "core/param_values.h"

using namespace param;
using k = value_kind;

// Built once, at the first call. Each entry names a command, then its inputs, its outputs and one
// sentence on what it does. No input here calls drops_wrong_kind or absent_gives, so each keeps
// param_in's defaults: -8 when set with another setter, -7 when required and absent. Only
// ConnectTimeout has a range: range(1, 0x7FFFFFFF) puts max above min, so has_range() holds. Every
// other input keeps min 0 and max -1 and so has no range.
const std::vector<command_io>& core_io() {
    static const std::vector<command_io> list = {
        {cmd::connect,
         {opt(Ip, k::text).says("with Port and AdminPassword: replaces the list by this one scale; required when no scale is listed"),
          opt(Port, k::text).says("required with Ip"),
          opt(AdminPassword, k::text).says("required with Ip"),
          opt(Protocol, k::integer).one_of(values::protocols).or_else("0").says("with Ip"),
          opt(ConnectTimeout, k::integer).range(1, 0x7FFFFFFF).or_else("the time-out set before (4)")},
         {{ScaleProtocolVersion, k::text}, {DriverProtocolVersion, k::text}, {SerialNumber, k::text}},
         "Checks the protocol version of every listed scale and reads its serial number; in kept-open mode opens the connections."},
        {cmd::add_ip_to_list,
         {req(Ip, k::text), req(Port, k::text), req(AdminPassword, k::text),
          opt(Protocol, k::integer).one_of(values::protocols).or_else("0")},
         {},
         "Adds a scale to the list; with more than one listed, commands go to all of them."},
        {cmd::clear_ip_list, {}, {}, "Empties the scale list."},
        {cmd::disconnect, {}, {}, "Closes the kept-open connections."},
        {cmd::change_driver_connection_type,
         {opt(ConnectionType, k::integer).one_of(values::connection_types).or_else("0")},
         {},
         "Chooses the connection mode of the next CONNECT."},
        {cmd::change_driver_root_folder,
         {req(DriverRootFolder, k::path).says("an absolute local folder")},
         {},
         "Sets the folder under which relative local paths are placed."},
        {cmd::change_driver_lang, {req(Localization, k::text).one_of(values::localizations)}, {}, "Chooses the language of the result texts."},
        {cmd::get_driver_version, {}, {{DriverVersion, k::text}}, "Gives the version of this library."},
        {cmd::get_db_schema_version, {}, {{ScaleDBSchemaVersion, k::text}}, "Gives the schema version of the items document."},
        {cmd::get_error_description, {req(ErrorCode, k::integer)}, {{ErrorDescription, k::utf8}}, "Gives the text of a result code."},
        {cmd::get_result_list, {}, {{CommandResults, k::utf8}}, "Gives every scale's result of the last command."},
        {cmd::stop_command, {}, {}, "Ends the command running on another thread with -9."},
    };
    // The reference stays valid after the call: the vector is a function-local static, constructed
    // once on the first call (thread-safe under C++11) and shared by every caller.
    return list;
}
