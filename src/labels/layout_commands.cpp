// The legacy label layout blocks, fonts, alignment and DataMatrix: the command rows. Rows without a handler are accepted and answered 120 until built.

#include "core/command_ids.h"
#include "core/command_table.h"

const command_table& layout_commands() {
    static const command_table rows = {
        {cmd::get_params_label, nullptr, op(0xA0), password::yes, group::refused},
        {cmd::set_params_label, nullptr, op(0xA1), password::yes, group::allowed},
        {cmd::get_params_label_ex, nullptr, op(0xA2), password::yes, group::refused},
        {cmd::set_params_label_ex, nullptr, op(0xA3), password::yes, group::allowed},
        {cmd::get_fonts_items, nullptr, op(0xA4), password::yes, group::refused},
        {cmd::set_fonts_items, nullptr, op(0xA5), password::yes, group::allowed},
        {cmd::get_available_fonts, nullptr, op(0xA6), password::yes, group::refused},
        {cmd::get_align_params_label, nullptr, op(0xB4), password::yes, group::refused},
        {cmd::set_align_params_label, nullptr, op(0xB5), password::yes, group::allowed},
        {cmd::get_datamatrix_param, nullptr, op(0xFF, 0x0D), password::yes, group::refused},
        {cmd::set_datamatrix_param, nullptr, op(0xFF, 0x0E), password::yes, group::allowed},
    };
    return rows;
}
