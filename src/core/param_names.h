#pragma once
// Parameter names, used only to describe parameters in log lines.

#include <vector>

#include "protocol/types.h"

struct param_name_row {
    ParamType number;
    const char* name;
};

const std::vector<param_name_row>& param_name_rows();
