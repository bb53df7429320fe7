// Legacy PLU and message records and their blocks: the command rows.

#include "core/command_context.h"
#include "core/command_ids.h"
#include "core/command_table.h"
#include "core/described_command.h"
#include "products/records.h"

using namespace products;

namespace {
int add_plu_to_block_1251(command_context& c) { return add_plu_to_block(c, text_form::win1251); }
int add_message_to_block_1251(command_context& c) { return add_message_to_block(c, text_form::win1251); }
int add_message_to_block_utf8(command_context& c) { return add_message_to_block(c, text_form::utf8); }
}  // namespace

const command_table& record_commands() {
    static const command_table rows = {
        {cmd::set_plu_data, set_plu_data, op(0x50), password::yes, group::allowed},
        {cmd::get_plu_data, get_plu_data, op(0x51), password::yes, group::refused},
        // The appends collect records over several calls: the input map must survive them.
        {cmd::add_plu_to_block, add_plu_to_block_1251, no_opcode, password::no, group::allowed, input::kept},
        {cmd::set_plu_block_data, set_plu_block_data, op(0x55), password::yes, group::allowed},
        {cmd::set_plu_data_extended, set_plu_data_extended, op(0x57), password::yes, group::allowed},
        {cmd::get_plu_data_extended, get_plu_data_extended, op(0x58), password::yes, group::refused},
        {cmd::get_plu_count, described(), op(0xD0), password::yes, group::refused},
        {cmd::add_message_to_block, add_message_to_block_1251, no_opcode, password::no, group::allowed, input::kept},
        {cmd::set_message_data, set_message_data, op(0x52), password::yes, group::allowed},
        {cmd::get_message_data, described(), op(0x53), password::yes, group::refused},
        {cmd::set_message_block_data, set_message_block_data, op(0x59), password::yes, group::allowed},
        {cmd::get_using_group_code, described(), op(0x8C), password::yes, group::refused},
        {cmd::set_using_group_code, described(), op(0x8D), password::yes, group::allowed},
        {cmd::set_plu_data_utf8, set_plu_data_utf8, op(0xFF, 0x50), password::yes, group::allowed},
        {cmd::get_plu_data_utf8, get_plu_data_utf8, op(0xFF, 0x51), password::yes, group::refused},
        {cmd::set_plu_data_extended_utf8, set_plu_data_extended_utf8, op(0xFF, 0x57), password::yes, group::allowed},
        {cmd::get_plu_data_extended_utf8, get_plu_data_extended_utf8, op(0xFF, 0x58), password::yes, group::refused},
        {cmd::add_message_to_block_utf8, add_message_to_block_utf8, no_opcode, password::no, group::allowed, input::kept},
        {cmd::set_message_data_utf8, set_message_data_utf8, op(0xFF, 0x52), password::yes, group::allowed},
        {cmd::get_message_data_utf8, described(), op(0xFF, 0x53), password::yes, group::refused},
    };
    return rows;
}
