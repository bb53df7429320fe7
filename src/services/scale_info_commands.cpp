// State record, identity and scale actions: the command rows.

#include "core/command_ids.h"
#include "core/command_table.h"
#include "services/scale_info.h"

using namespace services;

const command_table& scale_info_commands() {
    static const command_table rows = {
        // The scale takes a beep request without the password part.
        {cmd::beep, beep, op(0x13), password::no, group::allowed},
        {cmd::query_state_scale, query_state_scale, op(0x11), password::no, group::refused},
        {cmd::get_tovalen_protocol_version, get_tovalen_protocol_version, op(0xAB), password::yes, group::refused},
        {cmd::get_front_app_version, get_front_app_version, op(0xAC), password::yes, group::refused},
        {cmd::get_model_scale_version, get_model_scale_version, op(0xAD), password::yes, group::refused},
        {cmd::get_serial_number, get_serial_number, op(0xAE), password::yes, group::allowed},
        {cmd::get_scale_information, get_scale_information, op(0xFF, 0x17), password::no, group::refused},
        {cmd::reload_front_application, reload_front_application, op(0xB8), password::yes, group::allowed},
        {cmd::set_zero, set_zero, op(0x30), password::yes, group::allowed},
        {cmd::set_tare, set_tare, op(0x31), password::yes, group::allowed},
    };
    return rows;
}
