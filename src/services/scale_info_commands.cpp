// State record, identity and scale actions: the command rows.

#include "core/command_ids.h"
#include "core/command_table.h"
#include "core/described_command.h"
#include "services/scale_info.h"
#include "services/services_descriptions.h"

using namespace services;

// Builds the rows once, on the first call, and hands the same table to every later call. Each row
// gives the command, its handler, its opcode of one or two bytes, whether the password part is
// sent, whether group mode is allowed, input::cleared, the count of bytes after the password part
// kept out of the request dump (0 in every row here; see settings_commands), and the command_io
// that describes it. Rows with no handler of their own take described(), which
// failure_form::quoted changes for beep, get_scale_information, set_zero and set_tare.
const command_table& scale_info_commands() {
    using namespace services_docs;
    // The table is allocated with new and never deleted, so no destructor runs at exit and the
    // reference stays usable by code that runs during static destruction. As a function-local
    // static it is built once even when several threads make the first call together, and
    // state_record_outputs() runs only then. Group mode is allowed on five rows (beep,
    // get_serial_number, reload_front_application, set_zero and set_tare); the other readers
    // refuse it.
    static const command_table& rows = *new command_table{
        // The scale takes a beep request without the password part.
        {cmd::beep, described(failure_form::quoted), op(0x13), password::no, group::allowed, input::cleared, 0,
         {{}, {}, "Makes the scale beep."}},
        {cmd::query_state_scale, query_state_scale, op(0x11), password::no, group::refused, input::cleared, 0,
         {{}, state_record_outputs(), "Reads the scale's state record: weight, tare, price, modes and flags."}},
        {cmd::get_tovalen_protocol_version, get_tovalen_protocol_version, op(0xAB), password::yes, group::refused, input::cleared, 0,
         {{}, {{ScaleProtocolVersion, k::text}, {DriverProtocolVersion, k::text}},
         "Reads the scale's protocol version and checks it against this library's.",
         "the verdict is in the result list, not in the answer: the command answers 0, and the scale's result reads -108 "
         "when its protocol version is older than this library's, -107 when newer, 0 when the same. CONNECT asks for the "
         "version too but gives no verdict"}},
        {cmd::get_front_app_version, get_front_app_version, op(0xAC), password::yes, group::refused, input::cleared, 0,
         {{}, {{FrontAppVersion, k::text}}, "Reads the version of the scale's application."}},
        {cmd::get_model_scale_version, described(), op(0xAD), password::yes, group::refused, input::cleared, 0,
         {{}, {{ModelScaleVersion, k::u8}}, "Reads the scale's model number."}},
        {cmd::get_serial_number, get_serial_number, op(0xAE), password::yes, group::allowed, input::cleared, 0,
         {{},
          {{SerialNumber, k::text, "one scale listed: its serial number; several: each scale's address and serial number "
                                   "in list order, as \"127.0.0.9: SN1; 127.0.0.10: SN2; \""}},
          "Reads the scale's serial number."}},
        {cmd::get_scale_information, described(failure_form::quoted), op(0xFF, 0x17), password::no, group::refused, input::cleared, 0,
         {{}, {{JsonScaleInformation, k::json}}, "Reads the scale's description."}},
        {cmd::reload_front_application, described(), op(0xB8), password::yes, group::allowed, input::cleared, 0,
         {{}, {}, "Restarts the scale's application."}},
        {cmd::set_zero, described(failure_form::quoted), op(0x30), password::yes, group::allowed, input::cleared, 0,
         {{}, {}, "Sets the scale to zero."}},
        {cmd::set_tare, described(failure_form::quoted), op(0x31), password::yes, group::allowed, input::cleared, 0,
         {{opt(Tare, k::u32).says("absent: the scale tares what lies on it")}, {}, "Sets the tare."}},
    };
    return rows;
}
