#pragma once
// Handlers of the label formats, the JSON label document, pictures and printing.

#include <vector>

#include "base/types.h"

class command_context;

namespace labels {

// The JSON label document: items collected over several calls, then sent; a format's document fetched.
int add_json_label_text_item(command_context& c);
int add_json_label_barcode_item(command_context& c);
int add_json_label_image_item(command_context& c);
int add_json_label_graphic_item(command_context& c);
int send_json_label_data(command_context& c);
int get_json_label_data(command_context& c);

// The parameters of a legacy layout block command in wire order, the label format first; empty for another number.
std::vector<ParamType> layout_block_params(CommandType number);

}  // namespace labels
