#pragma once
// What the PLU, message and block units share: the record builders and the block store.

#include "protocol/types.h"
#include "products/record_builder.h"

class device;

namespace products {

// Internal input parameters beside the blocks: the text form of the records a block holds
// (0 Windows-1251, 1 UTF-8). They live in the input map with the blocks, so the dispatcher
// clears marker and block together.
constexpr ParamType PluBlockForm = -13;
constexpr ParamType MessageBlockForm = -14;

constexpr std::size_t plu_extended_size = 82;  // Windows-1251, with the PLU number in front
constexpr std::size_t message_line_size = 53;  // Windows-1251

// An extended PLU record from the input parameters, PLU number first. Runs the group-code query.
int build_plu_extended(device& d, text_form form, byte_buffer& out);
// One message line from the input parameters.
int build_message_line(device& d, text_form form, byte_buffer& out);

// Runs the group-code query (command 41 in full) and gives the mode every answering scale agrees
// on: -106 when listed scales answer different modes, -101 when a scale's answer is too short.
int query_group_code_mode(device& d, int& mode);

enum class block_kind { plu, message };

// Appends a built record to its block; a record of the other text form than the block's, or one
// that would grow the block past what a u16 can count, is refused with -104 and the block kept.
int append_to_block(device& d, block_kind kind, text_form form, const byte_buffer& record);
// The block as a payload for a command of the given text form: -7 without a block; -104 when the
// block holds the other form or does not end on a whole record.
int take_block(device& d, block_kind kind, text_form form, byte_buffer& out);

}  // namespace products
