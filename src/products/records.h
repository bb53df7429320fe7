#pragma once
// What the PLU, message and block handlers share: record widths, the record builders, the block store
// and the handlers themselves.

#include <cstddef>

#include "protocol/payload_builder.h"
#include "base/types.h"

class command_context;

namespace products {

// Widths of the fixed Windows-1251 fields.
constexpr std::size_t name_width = 28;
constexpr std::size_t rostest_width = 4;
constexpr std::size_t message_width = 50;

// A u16 counts the bytes of a UTF-8 text or a block; more is refused instead of sent with a wrapped count.
constexpr std::size_t max_counted = 0xFFFF;
// The bytes of a UTF-8 record besides its texts: a block's u16 count holds whole records, so the texts
// of one record share what these leave of it.
constexpr std::size_t plu_extended_utf8_fixed = 2 + 4 + 2 + 2 + 3 + 1 + 2 * 4 + 1 + 2 + 3;
constexpr std::size_t message_line_utf8_fixed = 2 + 1 + 2;

// Internal input parameters beside the blocks (param::PluBlockForm, param::MessageBlockForm) hold the
// text form of the records a block holds (0 Windows-1251, 1 UTF-8). They live in the input map with the
// blocks, so the dispatcher clears marker and block together.

constexpr std::size_t plu_extended_size = 82;  // Windows-1251, with the PLU number in front
constexpr std::size_t message_line_size = 53;  // Windows-1251

// An extended PLU record from the input parameters, PLU number first. Runs the group-code query.
int build_plu_extended(command_context& c, text_form form, byte_buffer& out);
// One message line from the input parameters.
int build_message_line(command_context& c, text_form form, byte_buffer& out);

// Runs the group-code query (command 41 in full) and gives the mode every answering scale agrees
// on: -106 when listed scales answer different modes, -101 when a scale's answer is too short.
int query_group_code_mode(command_context& c, int& mode);

enum class block_kind { plu, message };

// -104 when the block holds records of the other text form, so that a record of `form` cannot join it:
// known before a record is built, and so before anything is sent.
int block_takes(command_context& c, block_kind kind, text_form form);
// Appends a built record to its block, whose form the caller checked with block_takes; a record that
// would grow the block past what a u16 can count is refused with -104 and the block kept.
int append_to_block(command_context& c, block_kind kind, text_form form, const byte_buffer& record);
// The block as a payload for a command of the given text form: -7 without a block; -104 when the
// block holds the other form or does not end on a whole record.
int take_block(command_context& c, block_kind kind, text_form form, byte_buffer& out);

// Builds a record and appends it to its block, logging "'<name>' start" first.
int add_plu_to_block(command_context& c, text_form form);
int add_message_to_block(command_context& c, text_form form);

// The handlers, each named after its command.
int set_plu_data(command_context& c);
int get_plu_data(command_context& c);
int set_plu_data_utf8(command_context& c);
int get_plu_data_utf8(command_context& c);
int set_plu_data_extended(command_context& c);
int set_plu_data_extended_utf8(command_context& c);
int get_plu_data_extended(command_context& c);
int get_plu_data_extended_utf8(command_context& c);
int set_message_data(command_context& c);
int set_message_data_utf8(command_context& c);
int set_plu_block_data(command_context& c);
int set_message_block_data(command_context& c);

}  // namespace products
