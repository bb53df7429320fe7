// The parameter list as data: made while the library loads and never destroyed, so neither a child of
// fork nor a call still running at exit finds it half built or gone.

#include "core/param_names.h"

const std::vector<param_row>& param_rows() {
    static const std::vector<param_row>& rows = *new std::vector<param_row>{
#define PL_PARAM(number, name, logged, kind) {number, #name, #logged[0] == 'l', #kind},
#include "core/params.def"
#undef PL_PARAM
    };
    return rows;
}

namespace {
[[maybe_unused]] const auto& rows_at_load = param_rows();
}  // namespace
