// Legacy PLU and message records and their blocks: the command rows.

#include "core/command_context.h"
#include "core/command_ids.h"
#include "core/command_table.h"
#include "core/described_command.h"
#include "products/products_descriptions.h"
#include "products/records.h"

using namespace products;

namespace {
int add_plu_to_block_1251(command_context& c) { return add_plu_to_block(c, text_form::win1251); }
int add_message_to_block_1251(command_context& c) { return add_message_to_block(c, text_form::win1251); }
int add_message_to_block_utf8(command_context& c) { return add_message_to_block(c, text_form::utf8); }
}  // namespace

const command_table& record_commands() {
    using namespace products_docs;
    static const command_table& rows = *new command_table{
        {cmd::set_plu_data, set_plu_data, op(0x50), password::yes, group::allowed, input::cleared, 0,
         {plu_basic(false), {}, "Writes one legacy PLU record (Windows-1251 texts)."}},
        {cmd::get_plu_data, get_plu_data, op(0x51), password::yes, group::refused, input::cleared, 0,
         {plu_key(), plu_basic_out(false), "Reads one legacy PLU record."}},
        // The appends collect records over several calls: the input map must survive them.
        {cmd::add_plu_to_block, add_plu_to_block_1251, no_opcode, password::no, group::allowed, input::kept, 0,
         {plu_extended(false), {{UseGroupCodeAsProp, k::integer, "the scale's mode, asked first"}},
         "Adds an extended PLU record to the block SET_PLU_BLOCK_DATA sends; the inputs stay for the next record."}},
        {cmd::set_plu_block_data, set_plu_block_data, op(0x55), password::yes, group::allowed, input::cleared, 0,
         {{}, {}, "Sends the PLU records collected by ADD_PLU_TO_BLOCK (1 to 6) in one request."}},
        {cmd::set_plu_data_extended, set_plu_data_extended, op(0x57), password::yes, group::allowed, input::cleared, 0,
         {plu_extended(false), {{UseGroupCodeAsProp, k::integer, "the scale's mode, asked first"}},
         "Writes one extended PLU record (Windows-1251 texts)."}},
        {cmd::get_plu_data_extended, get_plu_data_extended, op(0x58), password::yes, group::refused, input::cleared, 0,
         {plu_key(), plu_extended_out(false), "Reads one extended PLU record."}},
        {cmd::get_plu_count, described(), op(0xD0), password::yes, group::refused, input::cleared, 0,
         {{}, {{PLUCount, k::u16}}, "Reads how many PLU records the scale holds."}},
        {cmd::add_message_to_block, add_message_to_block_1251, no_opcode, password::no, group::local, input::kept, 0,
         {message_line(false), {},
         "Adds a message line to the block SET_MESSAGE_BLOCK_DATA sends; the inputs stay for the next line."}},
        {cmd::set_message_data, set_message_data, op(0x52), password::yes, group::allowed, input::cleared, 0,
         {message_line(false), {}, "Writes one message line (Windows-1251)."}},
        {cmd::get_message_data, described(), op(0x53), password::yes, group::refused, input::cleared, 0,
         {message_key(), {{MessageString, k::text_1251}}, "Reads one message line."}},
        {cmd::set_message_block_data, set_message_block_data, op(0x59), password::yes, group::allowed, input::cleared, 0,
         {{}, {}, "Sends the message lines collected by ADD_MESSAGE_TO_BLOCK (1 to 8) in one request."}},
        {cmd::get_using_group_code, described(), op(0x8C), password::yes, group::refused, input::cleared, 0,
         {{}, {{UseGroupCodeAsProp, k::u8}},
         "Reads whether the scale's group field holds group codes or manufacture dates."}},
        {cmd::set_using_group_code, described(), op(0x8D), password::yes, group::allowed, input::cleared, 0,
         {{req(UseGroupCodeAsProp, k::u8).range(0, 1).one_of(values::group_modes)}, {},
         "Sets whether the scale's group field holds group codes or manufacture dates."}},
        {cmd::set_plu_data_utf8, set_plu_data_utf8, op(0xFF, 0x50), password::yes, group::allowed, input::cleared, 0,
         {plu_basic(true), {}, "Writes one legacy PLU record (UTF-8 texts)."}},
        {cmd::get_plu_data_utf8, get_plu_data_utf8, op(0xFF, 0x51), password::yes, group::refused, input::cleared, 0,
         {plu_key(), plu_basic_out(true), "Reads one legacy PLU record with UTF-8 texts."}},
        {cmd::set_plu_data_extended_utf8, set_plu_data_extended_utf8, op(0xFF, 0x57), password::yes, group::allowed, input::cleared, 0,
         {plu_extended(true), {{UseGroupCodeAsProp, k::integer, "the scale's mode, asked first"}},
         "Writes one extended PLU record (UTF-8 texts)."}},
        {cmd::get_plu_data_extended_utf8, get_plu_data_extended_utf8, op(0xFF, 0x58), password::yes, group::refused, input::cleared, 0,
         {plu_key(), plu_extended_out(true), "Reads one extended PLU record with UTF-8 texts."}},
        {cmd::add_message_to_block_utf8, add_message_to_block_utf8, no_opcode, password::no, group::local, input::kept, 0,
         {message_line(true), {}, "Adds a UTF-8 message line to the block; the inputs stay."}},
        {cmd::set_message_data_utf8, set_message_data_utf8, op(0xFF, 0x52), password::yes, group::allowed, input::cleared, 0,
         {message_line(true), {}, "Writes one message line (UTF-8)."}},
        {cmd::get_message_data_utf8, described(), op(0xFF, 0x53), password::yes, group::refused, input::cleared, 0,
         {message_key(), {{MessageString, k::utf8}}, "Reads one message line in UTF-8."}},
    };
    return rows;
}
