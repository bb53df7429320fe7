#pragma once
// Parameter names, used only to describe parameters in log lines, and their kinds.

#include <vector>

#include "base/types.h"

struct param_row {
    ParamType number;
    const char* name;
    bool logged;      // the name the log shows; the others are constants only
    const char* kind; // "Int", "ByteArray", "String" or "Unknown"
};

// Every row of the parameter list, in list order.
const std::vector<param_row>& param_rows();
