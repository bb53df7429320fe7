// Scale settings, on-screen messages and scenarios: the command rows.

#include "core/command_ids.h"
#include "core/command_table.h"
#include "core/described_command.h"
#include "core/param_ids.h"
#include "services/services_descriptions.h"
#include "services/settings.h"

using namespace services;

namespace {
// The new password follows the password part: both stay out of the request dump.
constexpr std::uint8_t new_password_size = 4;
}  // namespace

// Builds the rows of the settings, screen and scenario commands once and returns the same table
// after. Every reading row refuses group mode and every row that sends something allows it;
// get_time and get_date are the only rows sent without the password part. The edit_password row
// alone carries a non-zero count, new_password_size, which keeps the 4 new-password bytes out of
// the request dump along with the password part. The one-byte settings and readings take their
// command_io from services_docs, which adds no command number since the row holds it.
const command_table& settings_commands() {
    using namespace services_docs;
    // clock_writer gives set_time and set_date their handlers: the Time or Date bytes as given, or
    // else the local clock read once. That reading is hour, minute and second for set_time, and
    // for set_date day, month and the year minus 2000 come before them, 6 bytes in all. The
    // encrypt_scenario_status row has no handler and is not listed; encrypt_scenario passes its
    // command number to exchange_as to ask the scale's state between pauses. The 200 ms and 5
    // minutes in encrypt_scenario's note are settings_state's defaults, which tests shorten, so a
    // change to either needs the note changed too.
    static const command_table& rows = *new command_table{
        {cmd::set_time, clock_writer(param::Time, false, "'set_time' error="), op(0x21), password::yes, group::allowed, input::cleared, 0,
         {{opt(Time, k::bytes).or_else("the computer's local time")}, {}, "Sets the scale's clock."}},
        {cmd::set_date, clock_writer(param::Date, true, "set_date "), op(0x22), password::yes, group::allowed, input::cleared, 0,
         {{opt(Date, k::bytes).or_else("the computer's local date and time")}, {}, "Sets the scale's date and clock."}},
        {cmd::set_date_format, described(failure_form::quoted), op(0x24), password::yes, group::allowed, input::cleared, 0,
         byte_setting(DateFormat, 2, "Sets the date format.")},
        {cmd::edit_password, edit_password, op(0x16), password::yes, group::allowed, input::cleared, new_password_size,
         {{req(NewPassword, k::text_1251).range(4, 4).says(lacking_1251_doc)}, {}, "Changes the scale's password."}},
        // The scale answers the clock readers without the password part.
        {cmd::get_time, described(), op(0x2A), password::no, group::refused, input::cleared, 0,
         {{}, {fixed_bytes(Time, 3)}, "Reads the scale's clock."}},
        {cmd::get_date, described(), op(0x2B), password::no, group::refused, input::cleared, 0,
         {{}, {fixed_bytes(Date, 3)}, "Reads the scale's date."}},
        {cmd::get_scenarios_list, get_scenarios_list, op(0x2E), password::yes, group::refused, input::cleared, 0,
         {{}, {param_out{Scenarios, k::bytes, "per scenario: state digit, quoted name, quoted description"}.only_when("the scale lists at least one scenario")},
         "Reads the list of scenarios."}},
        {cmd::set_scenario, described(), op(0x2F), password::yes, group::allowed, input::cleared, 0,
         {{req(Scenarios, k::bytes).range(0, 255)}, {}, "Sends a scenario."}},
        {cmd::get_logging, described(), op(0xB6), password::yes, group::refused, input::cleared, 0,
         byte_reading(LoggingType, "Reads the scale's logging mode.")},
        {cmd::set_logging, described(), op(0xB7), password::yes, group::allowed, input::cleared, 0,
         byte_setting(LoggingType, 0xFFFFFFFF, "Sets the scale's logging mode.")},
        {cmd::get_scale_language, described(), op(0xFF, 0x03), password::yes, group::refused, input::cleared, 0,
         byte_reading(LanguageCode, "Reads the language of the scale's screen.")},
        {cmd::set_scale_language, described(), op(0xFF, 0x04), password::yes, group::allowed, input::cleared, 0,
         byte_setting(LanguageCode, 0xFFFFFFFF, "Sets the language of the scale's screen.")},
        {cmd::show_message_on_scale, show_message_on_scale, op(0xFF, 0x05), password::yes, group::allowed, input::cleared, 0,
         {{opt(ScreenMessageDuration, k::integer).or_else("0").says("above 255, or negative: 255"), opt(ScreenMessageTitle, k::utf8).range(0, 0xFFFF),
          opt(ScreenMessageText, k::utf8).range(0, 0xFFFF)},
         {},
         "Shows a message on the scale's screen."}},
        {cmd::encrypt_scenario, encrypt_scenario, op(0xFF, 0x39), password::yes, group::allowed, input::cleared, 0,
         {{req(Scenarios, k::bytes).range(0, 255)},
          {},
          "Has the scale encrypt a scenario; with one scale listed it waits for it.",
          "With one scale listed it asks for the scale's state every 200 ms until the scale is done, for 5 "
          "minutes at most (then -3). In group mode it does not wait: it answers after the first state request, "
          "a scale still encrypting reads 172 (IN_PROGRESS) in the result list and the command answers -111 "
          "(BROADCAST_ERROR); a caller who must wait runs it with one scale listed at a time."}},
        {cmd::get_data_processing_method, described(), op(0xFF, 0x62), password::yes, group::refused, input::cleared, 0,
         byte_reading(DataProcessingMethod, "Reads how the scale processes its data.")},
        {cmd::set_data_processing_method, described(), op(0xFF, 0x63), password::yes, group::allowed, input::cleared, 0,
         byte_setting(DataProcessingMethod, 0xFFFFFFFF, "Sets how the scale processes its data.")},
        {cmd::encrypt_scenario_status, nullptr, op(0xFF, 0x40), password::yes, group::not_listed},
    };
    // Every call returns the same table, built on the first; register_services_commands adds it to
    // the command index right after scale_info_commands.
    return rows;
}
