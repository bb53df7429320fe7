#pragma once
// Parameter names, used only to describe parameters in log lines, and their kinds.

#include <map>
#include <string>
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

// The name the log shows for each number that has one: the first in byte order of its logged names
// (186 reads as ShelfLife). A number missing here is shown by its number alone.
std::map<ParamType, std::string> logged_names();
