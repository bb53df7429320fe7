// State record, identity and scale actions: the command rows.

#include "core/command_ids.h"
#include "core/command_table.h"
#include "core/described_command.h"
#include "services/scale_info.h"

using namespace services;

const command_table& scale_info_commands() {
    static const command_table rows = {
        // The scale takes a beep request without the password part.
        {cmd::beep, described(failure_form::quoted), op(0x13), password::no, group::allowed},
        {cmd::query_state_scale, query_state_scale, op(0x11), password::no, group::refused},
        {cmd::get_tovalen_protocol_version, get_tovalen_protocol_version, op(0xAB), password::yes, group::refused},
        {cmd::get_front_app_version, get_front_app_version, op(0xAC), password::yes, group::refused},
        {cmd::get_model_scale_version, described(), op(0xAD), password::yes, group::refused},
        {cmd::get_serial_number, get_serial_number, op(0xAE), password::yes, group::allowed},
        {cmd::get_scale_information, described(failure_form::quoted), op(0xFF, 0x17), password::no, group::refused},
        {cmd::reload_front_application, described(), op(0xB8), password::yes, group::allowed},
        {cmd::set_zero, described(failure_form::quoted), op(0x30), password::yes, group::allowed},
        {cmd::set_tare, described(failure_form::quoted), op(0x31), password::yes, group::allowed},
    };
    return rows;
}
