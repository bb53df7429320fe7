// Legacy PLU and message records and their blocks: the command rows.

#include "core/command_context.h"
#include "core/command_ids.h"
#include "core/command_table.h"
#include "core/described_command.h"
#include "products/products_descriptions.h"
#include "products/records.h"

using namespace products;

namespace {
// These wrappers fix the text form so that each table row can point at a handler that takes only
// the context.
int add_plu_to_block_1251(command_context& c) { return add_plu_to_block(c, text_form::win1251); }
int add_message_to_block_1251(command_context& c) { return add_message_to_block(c, text_form::win1251); }
int add_message_to_block_utf8(command_context& c) { return add_message_to_block(c, text_form::utf8); }
}  // namespace

// The table is built on the first call as a function-local static. It is allocated with new and
// never deleted, so the reference stays valid even while the program shuts down.
const command_table& record_commands() {
    using namespace products_docs;
    // Each row gives the command id, the handler (or described() when the description alone drives
    // the command), the opcode, the password need, group and input policies, and the description.
    // The appends have no opcode and no password because they only touch the input map. They keep
    // the input map (input::kept) so that the block grows across calls. Every sending row clears
    // the inputs, so the block and its marker go together whatever the result. The UTF-8 rows use
    // 0xFF-prefixed opcodes that mirror the Windows-1251 ones, and every reading row is refused
    // for groups.
    static const command_table& rows = *new command_table{
        {cmd::set_plu_data, set_plu_data, op(0x50), password::yes, group::allowed, input::cleared, 0,
         {plu_basic(false), {}, "Writes one legacy PLU record (Windows-1251 texts)."}},
        {cmd::get_plu_data, get_plu_data, op(0x51), password::yes, group::refused, input::cleared, 0,
         {plu_key(), plu_basic_out(false), "Reads one legacy PLU record written with SET_PLU_DATA (Windows-1251 texts).",
          other_form_note}},
        // The appends collect records over several calls: the input map must survive them.
        {cmd::add_plu_to_block, add_plu_to_block_1251, no_opcode, password::no, group::allowed, input::kept, 0,
         {plu_extended(false, record_use::collected), {{UseGroupCodeAsProp, k::integer, "the scale's mode, asked first"}},
         "Adds an extended PLU record (Windows-1251 texts) to the block SET_PLU_BLOCK_DATA sends; the inputs stay for "
         "the next record.",
         add_plu_note}},
        {cmd::set_plu_block_data, set_plu_block_data, op(0x55), password::yes, group::allowed, input::cleared, 0,
         {{}, {}, "Sends the PLU records collected by ADD_PLU_TO_BLOCK in one request, with their count (1 to 6 fit).",
         "With no record collected it answers -7; with 7 or more it answers -104 and sends nothing. Every run empties "
         "the block, whatever its result, so a refused block must be collected again."}},
        {cmd::set_plu_data_extended, set_plu_data_extended, op(0x57), password::yes, group::allowed, input::cleared, 0,
         {plu_extended(false), {{UseGroupCodeAsProp, k::integer, "the scale's mode, asked first"}},
         "Writes one extended PLU record (Windows-1251 texts).",
         write_plu_extended_note}},
        {cmd::get_plu_data_extended, get_plu_data_extended, op(0x58), password::yes, group::refused, input::cleared, 0,
         {plu_key(), plu_extended_out(false),
         "Reads one extended PLU record written with SET_PLU_DATA_EXTENDED or SET_PLU_BLOCK_DATA (Windows-1251 texts).",
         other_form_note}},
        {cmd::get_plu_count, described(), op(0xD0), password::yes, group::refused, input::cleared, 0,
         {{}, {{PLUCount, k::u16}}, "Reads how many PLU records the scale holds."}},
        {cmd::add_message_to_block, add_message_to_block_1251, no_opcode, password::no, group::local, input::kept, 0,
         {message_line(false, record_use::collected), {},
         "Adds a message line (Windows-1251) to the block SET_MESSAGE_BLOCK_DATA sends; the inputs stay for the next "
         "line.",
         "A 9th line and more are added too, but SET_MESSAGE_BLOCK_DATA then answers -104, sends nothing and empties "
         "the block. SET_MESSAGE_DATA sends the collected lines as well, its own line last, in one request without a "
         "count."}},
        {cmd::set_message_data, set_message_data, op(0x52), password::yes, group::allowed, input::cleared, 0,
         {message_line(false), {}, "Writes one message line (Windows-1251).",
         "Lines collected by ADD_MESSAGE_TO_BLOCK go out first in the same request, without a count, and the block is "
         "emptied. Lines collected by ADD_MESSAGE_TO_BLOCK_UTF8 make it answer -104 and send nothing, and the block "
         "is emptied all the same."}},
        {cmd::get_message_data, described(), op(0x53), password::yes, group::refused, input::cleared, 0,
         {message_key(), {{MessageString, k::text_1251}}, "Reads one message line."}},
        {cmd::set_message_block_data, set_message_block_data, op(0x59), password::yes, group::allowed, input::cleared, 0,
         {{}, {}, "Sends the message lines collected by ADD_MESSAGE_TO_BLOCK in one request, with their count (1 to 8 fit).",
         "With no line collected it answers -7. With 9 or more, or with the UTF-8 lines of ADD_MESSAGE_TO_BLOCK_UTF8 "
         "(only SET_MESSAGE_DATA_UTF8 sends those), it answers -104 and sends nothing. Every run empties the block, "
         "whatever its result, so a refused block must be collected again."}},
        {cmd::get_using_group_code, described(), op(0x8C), password::yes, group::refused, input::cleared, 0,
         {{}, {{UseGroupCodeAsProp, k::u8}},
         "Reads whether the scale's group field holds group codes or manufacture dates."}},
        {cmd::set_using_group_code, described(), op(0x8D), password::yes, group::allowed, input::cleared, 0,
         {{req(UseGroupCodeAsProp, k::u8).range(0, 1).one_of(values::group_modes)}, {},
         "Sets whether the scale's group field holds group codes or manufacture dates."}},
        {cmd::set_plu_data_utf8, set_plu_data_utf8, op(0xFF, 0x50), password::yes, group::allowed, input::cleared, 0,
         {plu_basic(true), {}, "Writes one legacy PLU record (UTF-8 texts)."}},
        {cmd::get_plu_data_utf8, get_plu_data_utf8, op(0xFF, 0x51), password::yes, group::refused, input::cleared, 0,
         {plu_key(), plu_basic_out(true), "Reads one legacy PLU record written with SET_PLU_DATA_UTF8 (UTF-8 texts).",
         other_form_note}},
        {cmd::set_plu_data_extended_utf8, set_plu_data_extended_utf8, op(0xFF, 0x57), password::yes, group::allowed, input::cleared, 0,
         {plu_extended(true), {{UseGroupCodeAsProp, k::integer, "the scale's mode, asked first"}},
         "Writes one extended PLU record (UTF-8 texts).",
         write_plu_extended_utf8_note}},
        {cmd::get_plu_data_extended_utf8, get_plu_data_extended_utf8, op(0xFF, 0x58), password::yes, group::refused, input::cleared, 0,
         {plu_key(), plu_extended_out(true), "Reads one extended PLU record written with SET_PLU_DATA_EXTENDED_UTF8 (UTF-8 texts).",
         other_form_note}},
        {cmd::add_message_to_block_utf8, add_message_to_block_utf8, no_opcode, password::no, group::local, input::kept, 0,
         {message_line(true), {},
         "Adds a UTF-8 message line to the block SET_MESSAGE_DATA_UTF8 sends; the inputs stay for the next line.",
         "Only SET_MESSAGE_DATA_UTF8 sends these lines: it adds its own line last and sends them all in one request, "
         "without a count. SET_MESSAGE_BLOCK_DATA and SET_MESSAGE_DATA answer -104 for them, send nothing and empty "
         "the block; ADD_MESSAGE_TO_BLOCK answers -104 and leaves the block as it was. The lines together take at most "
         "65535 bytes, 5 and the text each: a line past that answers -104 and the block stays."}},
        {cmd::set_message_data_utf8, set_message_data_utf8, op(0xFF, 0x52), password::yes, group::allowed, input::cleared, 0,
         {message_line(true), {}, "Writes one message line (UTF-8).",
         "It is the one command that sends the lines collected by ADD_MESSAGE_TO_BLOCK_UTF8: they go out first in the "
         "same request, its own line last, without a count, and the block is emptied. Lines collected by "
         "ADD_MESSAGE_TO_BLOCK (Windows-1251) make it answer -104 and send nothing, and the block is emptied all the "
         "same."}},
        {cmd::get_message_data_utf8, described(), op(0xFF, 0x53), password::yes, group::refused, input::cleared, 0,
         {message_key(), {{MessageString, k::utf8}}, "Reads one message line in UTF-8."}},
    };
    // Every call returns the same table.
    return rows;
}
