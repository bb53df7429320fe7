// Legacy label layout blocks, fonts, alignment, DataMatrix: each stored per label format.
#include "commands.h"
#include "wire.h"

namespace emu {
namespace {

// [format][the block]: exactly the block's size, for a format the scale has.
template <layout_block B>
answer set_block(scale_state& s, const bytes& d) {
    // The size test requires the format byte plus exactly layout_block_size(B) bytes; the stored
    // copy drops the format byte and replaces any earlier block for the same block kind and
    // format.
    if (d.size() != 1 + layout_block_size(B) || d[0] > last_label_format) return {status::invalid_value, {}};
    s.layouts.blocks[{B, d[0]}] = bytes(d.begin() + 1, d.end());
    return {};
}

template <layout_block B>
answer get_block(scale_state& s, const bytes& d) {
    // The payload must be just the format byte; what comes back for a block never stored is up to
    // s.layouts.block.
    if (d.size() != 1 || d[0] > last_label_format) return {status::invalid_value, {}};
    return {status::ok, s.layouts.block(B, d[0])};
}

// Takes no payload and answers available_fonts as one byte.
answer get_available_fonts(scale_state& s, const bytes& d) {
    if (!d.empty()) return {status::invalid_value, {}};
    return {status::ok, {s.layouts.available_fonts}};
}

}  // namespace

// Each get/set pair is one instantiation of the templates for one block kind.
const std::vector<command>& layouts_commands() {
    using b = layout_block;
    static const std::vector<command> rows = {
        {0xA0, "get_params_label", true, get_block<b::params>},
        {0xA1, "set_params_label", true, set_block<b::params>},
        {0xA2, "get_params_label_ex", true, get_block<b::params_ex>},
        {0xA3, "set_params_label_ex", true, set_block<b::params_ex>},
        {0xA4, "get_fonts_items", true, get_block<b::fonts>},
        {0xA5, "set_fonts_items", true, set_block<b::fonts>},
        {0xA6, "get_available_fonts", true, get_available_fonts},
        {0xB4, "get_align_params_label", true, get_block<b::align>},
        {0xB5, "set_align_params_label", true, set_block<b::align>},
        {0xFF0D, "get_datamatrix_param", true, get_block<b::datamatrix>},
        {0xFF0E, "set_datamatrix_param", true, set_block<b::datamatrix>},
    };
    return rows;
}

}  // namespace emu
