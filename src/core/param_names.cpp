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

std::map<ParamType, std::string> logged_names() {
    std::map<std::string, ParamType> by_name;
    for (const auto& row : param_rows())
        if (row.logged) by_name.emplace(row.name, row.number);
    std::map<ParamType, std::string> names;
    for (const auto& [name, number] : by_name) names.emplace(number, name);
    return names;
}

namespace {
[[maybe_unused]] const auto& rows_at_load = param_rows();
}  // namespace
