// The parameter list as data.

#include "core/param_names.h"

const std::vector<param_row>& param_rows() {
    static const std::vector<param_row> rows = {
#define PL_PARAM(number, name, logged, kind) {number, #name, #logged[0] == 'l', #kind},
#include "core/params.def"
#undef PL_PARAM
    };
    return rows;
}
