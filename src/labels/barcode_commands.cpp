// Barcode prefixes and structures: the command rows. Rows without a handler are accepted and answered 120 until built.

#include "core/command_ids.h"
#include "core/command_table.h"

const command_table& barcode_commands() {
    static const command_table rows = {
        {cmd::get_prefix_barcode_type, nullptr, op(0x72), password::yes, group::refused},
        {cmd::set_prefix_barcode_type, nullptr, op(0x73), password::yes, group::allowed},
        {cmd::get_barcode_structure, nullptr, op(0x74), password::yes, group::refused},
        {cmd::set_barcode_structure, nullptr, op(0x75), password::yes, group::allowed},
        {cmd::get_params_prefixes_barcode, nullptr, op(0x76), password::yes, group::refused},
        {cmd::set_param_prefix_barcode, nullptr, op(0x77), password::yes, group::allowed},
        {cmd::get_default_barcode_scructures, nullptr, op(0xFF, 0x27), password::yes, group::refused},
        {cmd::set_default_barcode_scructures, nullptr, op(0xFF, 0x28), password::yes, group::allowed},
    };
    return rows;
}
