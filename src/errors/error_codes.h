#pragma once
// Result codes: the driver's own and the scale's status codes, which pass through unchanged.

#include "base/types.h"

namespace err {
#define PL_ERROR(number, name) constexpr ErrorType name = number;
#include "errors/error_codes.def"
#undef PL_ERROR
}  // namespace err
