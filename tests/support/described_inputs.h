#pragma once
// A valid value for an input, read off its command's description: the first of its values, else a
// number or a text its range allows. What a description cannot say (a path on this computer, a record
// the scale must hold first) stays with the test that runs the command.

#include <algorithm>
#include <string>

#include "core/command_io.h"
#include "utils/device_utils.h"
#include "support/input_table.h"

namespace fixture {

inline bool is_int(value_kind k) {
    return k == value_kind::u8 || k == value_kind::u16 || k == value_kind::u24 || k == value_kind::u32 || k == value_kind::integer;
}

// A text of the length the range allows, near four characters.
inline std::string text_of_length(const param_in& in) {
    std::size_t n = 4;
    if (in.has_range()) n = static_cast<std::size_t>(std::clamp<std::int64_t>(4, in.min, in.max));
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += static_cast<char>('A' + i % 26);
    return out;
}

inline input valid_value(const param_in& in) {
    if (is_int(in.kind)) {
        std::int64_t v = 1;
        if (in.values && !in.values->empty()) v = std::stoll(in.values->front().value);
        else if (in.has_range() && (in.min > 1 || in.max < 1)) v = in.min;
        return int_in(in.p, static_cast<int>(v));
    }
    if (in.kind == value_kind::text || in.kind == value_kind::text_1251)
        return str_in(in.p, in.values && !in.values->empty() ? in.values->front().value : text_of_length(in));
    if (in.kind == value_kind::json) return bytes_in(in.p, device_utils::parse_byte_array_from_string("{}"));
    return bytes_in(in.p, device_utils::parse_byte_array_from_string(text_of_length(in)));
}

// Valid values for every required input its description lists; nothing for a command without one.
inline inputs required_inputs_of(CommandType number) {
    inputs out;
    if (const command_io* io = find_io(number))
        for (const param_in& in : io->inputs)
            if (in.n == need::required) out.push_back(valid_value(in));
    return out;
}

}  // namespace fixture
