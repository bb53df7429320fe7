// Label formats, the JSON label document, pictures and printing: the command rows. Rows without a handler are accepted and answered 120 until built.

#include "core/command_ids.h"
#include "core/command_table.h"

const command_table& label_commands() {
    static const command_table rows = {
        {cmd::load_line_data, nullptr, op(0xC0), password::yes, group::allowed},
        {cmd::get_default_format_label, nullptr, op(0x70), password::yes, group::refused},
        {cmd::set_default_format_label, nullptr, op(0x71), password::yes, group::allowed},
        {cmd::print_label, nullptr, op(0x44), password::yes, group::allowed},
        {cmd::add_json_label_text_item, nullptr, no_opcode, password::yes, group::allowed},
        {cmd::add_json_label_barcode_item, nullptr, no_opcode, password::yes, group::allowed},
        {cmd::add_json_label_image_item, nullptr, no_opcode, password::yes, group::allowed},
        {cmd::add_json_label_graphic_item, nullptr, no_opcode, password::yes, group::allowed},
        {cmd::send_json_label_data, nullptr, op(0xFF, 0x18), password::yes, group::allowed},
        {cmd::get_json_label_data, nullptr, op(0xFF, 0x19), password::yes, group::refused},
        {cmd::set_scale_number, nullptr, op(0x25), password::yes, group::allowed},
        {cmd::get_picture_size, nullptr, op(0xC5), password::yes, group::refused},
        {cmd::print_file, nullptr, op(0xFF, 0x06), password::yes, group::refused},
        {cmd::get_default_format_total_label, nullptr, op(0xFF, 0x37), password::yes, group::refused},
        {cmd::set_default_format_total_label, nullptr, op(0xFF, 0x38), password::yes, group::allowed},
        {cmd::print_product_label, nullptr, op(0xFF, 0x42), password::yes, group::allowed},
        {cmd::get_default_format_cart_total_label, nullptr, op(0xFF, 0x46), password::yes, group::refused},
        {cmd::set_default_format_cart_total_label, nullptr, op(0xFF, 0x47), password::yes, group::allowed},
        {cmd::get_default_format_cart_label, nullptr, op(0xFF, 0x48), password::yes, group::refused},
        {cmd::set_default_format_cart_label, nullptr, op(0xFF, 0x49), password::yes, group::allowed},
    };
    return rows;
}
