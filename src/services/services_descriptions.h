#pragma once
// Pieces of the descriptions the area's rows share: what a reading or a one-byte setting reads and writes.

#include <cstdint>
#include <vector>

#include "core/command_io.h"
#include "core/param_ids.h"
#include "core/param_values.h"
#include "services/scale_info.h"

namespace services_docs {

using namespace param;
using k = value_kind;

constexpr std::int64_t max_item_code = 9999999;

// A one-byte setting and its reading.
inline command_io byte_setting(ParamType p, std::int64_t max, const char* doc) {
    return {{req(p, k::u8).range(0, max)}, {}, doc};
}
inline command_io byte_reading(ParamType p, const char* doc) { return {{}, {{p, k::u8}}, doc}; }

}  // namespace services_docs
