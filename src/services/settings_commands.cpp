// Scale settings, on-screen messages and scenarios: the command rows.

#include "core/command_ids.h"
#include "core/command_table.h"
#include "core/described_command.h"
#include "core/param_ids.h"
#include "services/settings.h"

using namespace services;

namespace {
// The new password follows the password part: both stay out of the request dump.
constexpr std::uint8_t new_password_size = 4;
}  // namespace

const command_table& settings_commands() {
    static const command_table rows = {
        {cmd::set_time, clock_writer(param::Time, false, "'set_time' error="), op(0x21), password::yes, group::allowed},
        {cmd::set_date, clock_writer(param::Date, true, "set_date "), op(0x22), password::yes, group::allowed},
        {cmd::set_date_format, described(failure_form::quoted), op(0x24), password::yes, group::allowed},
        {cmd::edit_password, edit_password, op(0x16), password::yes, group::allowed, input::cleared, new_password_size},
        // The scale answers the clock readers without the password part.
        {cmd::get_time, described(), op(0x2A), password::no, group::refused},
        {cmd::get_date, described(), op(0x2B), password::no, group::refused},
        {cmd::get_scenarios_list, get_scenarios_list, op(0x2E), password::yes, group::refused},
        {cmd::set_scenario, described(), op(0x2F), password::yes, group::allowed},
        {cmd::get_logging, described(), op(0xB6), password::yes, group::refused},
        {cmd::set_logging, described(), op(0xB7), password::yes, group::allowed},
        {cmd::get_scale_language, described(), op(0xFF, 0x03), password::yes, group::refused},
        {cmd::set_scale_language, described(), op(0xFF, 0x04), password::yes, group::allowed},
        {cmd::show_message_on_scale, show_message_on_scale, op(0xFF, 0x05), password::yes, group::allowed},
        {cmd::encrypt_scenario, encrypt_scenario, op(0xFF, 0x39), password::yes, group::allowed},
        {cmd::get_data_processing_method, described(), op(0xFF, 0x62), password::yes, group::refused},
        {cmd::set_data_processing_method, described(), op(0xFF, 0x63), password::yes, group::allowed},
        {cmd::encrypt_scenario_status, nullptr, op(0xFF, 0x40), password::yes, group::not_listed},
    };
    return rows;
}
