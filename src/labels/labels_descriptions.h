#pragma once
// Pieces of the descriptions the area's rows share: layout blocks, label formats, whole values and numbered lines.

#include <cstdint>
#include <vector>

#include "core/command_io.h"
#include "core/param_ids.h"
#include "core/param_values.h"
#include "labels/labels.h"

namespace labels_docs {

using namespace param;
using k = value_kind;

// A legacy layout block: the label format, then one byte per parameter.
constexpr std::int64_t last_format = 14;
constexpr std::int64_t any_byte = 0xFFFFFFFF;  // no range: the low byte is sent

inline bool is_reserved(ParamType p) { return p == ReservedSlot; }

inline command_io block_writer(CommandType number, std::int64_t format_min, std::int64_t format_max, std::int64_t value_max,
                               const char* doc) {
    const std::vector<ParamType> wire = labels::layout_block_params(number);
    command_io io{{req(LabelFormat, k::u8).range(format_min, format_max)}, {}, doc};
    for (auto it = wire.begin() + 1; it != wire.end(); ++it) {
        if (is_reserved(*it)) continue;
        param_in in = req(*it, k::u8).range(0, value_max);
        // The block carries the byte whatever the parameter's values mean elsewhere.
        const param_doc* shared = find_param_doc(*it);
        if (shared && shared->values) in.others("sent to the scale as given");
        io.inputs.push_back(in);
    }
    return io;
}

inline command_io block_reader(CommandType number, int absent, const char* doc) {
    const std::vector<ParamType> wire = labels::layout_block_params(number);
    command_io io{{req(LabelFormat, k::u8).range(0, last_format).absent_gives(absent)}, {}, doc};
    for (auto it = wire.begin() + 1; it != wire.end(); ++it)
        if (io.outputs.empty() || io.outputs.back().p != *it) io.outputs.push_back({*it, k::u8});
    return io;
}

inline command_io format_reader(const char* doc) { return {{}, {{LabelFormat, k::u8}}, doc}; }
inline command_io format_writer(const char* doc) { return {{req(LabelFormat, k::u8).range(0, 250)}, {}, doc}; }

// A value passed whole: an int as one byte, or a byte run behind its u16 count.
inline command_io value_writer(ParamType p, value_kind kind, const char* doc) {
    param_in in = req(p, kind);
    if (kind != k::u8) in.range(0, 0xFFFF);
    return {{in}, {}, doc};
}
inline command_io value_reader(ParamType p, value_kind kind, const char* doc) { return {{}, {{p, kind}}, doc}; }

// One numbered line of the shop name or the user text.
inline command_io line_writer(ParamType text, std::int64_t last_line, value_kind kind, std::int64_t width, const char* doc) {
    param_in line = req(text, kind);
    if (width > 0) line.range(0, width);
    if (kind == k::text_1251) line.says(lacking_1251_doc);
    return {{req(StringNumber, k::u8).range(1, last_line), line}, {}, doc};
}
inline command_io line_reader(ParamType text, std::int64_t last_line, value_kind kind, int absent, const char* doc) {
    return {{req(StringNumber, k::u8).range(1, last_line).absent_gives(absent)}, {{text, kind}}, doc};
}

}  // namespace labels_docs
