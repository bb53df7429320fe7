#pragma once
// Parameter numbers, as Java passes them.

#include "base/types.h"

namespace param {
#define PL_PARAM(number, name, logged, kind) constexpr ParamType name = number;
#include "core/params.def"
#undef PL_PARAM
}  // namespace param
