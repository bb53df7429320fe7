// Scale settings, on-screen messages and scenarios: the command rows. Rows without a handler are accepted and answered 120 until built.

#include "core/command_ids.h"
#include "core/command_table.h"

const command_table& settings_commands() {
    static const command_table rows = {
        {cmd::set_time, nullptr, op(0x21), password::yes, group::allowed},
        {cmd::set_date, nullptr, op(0x22), password::yes, group::allowed},
        {cmd::set_date_format, nullptr, op(0x24), password::yes, group::allowed},
        {cmd::edit_password, nullptr, op(0x16), password::yes, group::allowed},
        {cmd::get_time, nullptr, op(0x2A), password::yes, group::refused},
        {cmd::get_date, nullptr, op(0x2B), password::yes, group::refused},
        {cmd::get_scenarios_list, nullptr, op(0x2E), password::yes, group::refused},
        {cmd::set_scenario, nullptr, op(0x2F), password::yes, group::allowed},
        {cmd::get_logging, nullptr, op(0xB6), password::yes, group::refused},
        {cmd::set_logging, nullptr, op(0xB7), password::yes, group::allowed},
        {cmd::get_scale_language, nullptr, op(0xFF, 0x03), password::yes, group::refused},
        {cmd::set_scale_language, nullptr, op(0xFF, 0x04), password::yes, group::allowed},
        {cmd::show_message_on_scale, nullptr, op(0xFF, 0x05), password::yes, group::allowed},
        {cmd::encrypt_scenario, nullptr, op(0xFF, 0x39), password::yes, group::allowed},
        {cmd::get_data_processing_method, nullptr, op(0xFF, 0x62), password::yes, group::refused},
        {cmd::set_data_processing_method, nullptr, op(0xFF, 0x63), password::yes, group::allowed},
        {cmd::encrypt_scenario_status, nullptr, op(0xFF, 0x40), password::yes, group::not_listed},
    };
    return rows;
}
