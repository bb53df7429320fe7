// The recognition camera, its statistics and the live weight stream: the command rows. Rows without a handler are accepted and answered 120 until built.

#include "core/command_ids.h"
#include "core/command_table.h"

const command_table& camera_commands() {
    static const command_table rows = {
        {cmd::start_prediction, nullptr, op(0xFF, 0x22), password::yes, group::refused},
        {cmd::confirm_item_after_prediction, nullptr, op(0xFF, 0x24), password::yes, group::refused},
        {cmd::vistrel_factory_reset, nullptr, op(0xFF, 0x43), password::yes, group::refused},
        {cmd::create_json_prediction_statistic, nullptr, op(0xFF, 0x29), password::yes, group::allowed},
        {cmd::get_json_prediction_statistic_status, nullptr, op(0xFF, 0x30), password::yes, group::allowed},
        {cmd::create_archive_prediction_statistic, nullptr, op(0xFF, 0x32), password::yes, group::not_listed},
        {cmd::get_archive_prediction_statistic_status, nullptr, op(0xFF, 0x33), password::yes, group::not_listed},
        {cmd::get_prediction_status, nullptr, op(0xFF, 0x23), password::yes, group::not_listed},
        {cmd::weight_request, nullptr, op(0xFF, 0x41), password::yes, group::refused},
        {cmd::start_get_weight, nullptr, no_opcode, password::yes, group::allowed},
        {cmd::stop_get_weight, nullptr, no_opcode, password::yes, group::allowed},
        {cmd::get_vistrel_factory_reset_status, nullptr, op(0xFF, 0x59), password::yes, group::refused},
    };
    return rows;
}
