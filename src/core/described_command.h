#pragma once
// One engine for every command whose request and reply are its description's fields: the payload is
// its inputs in order, the reply its outputs in order. Setting or getting one value, a counted text, a
// fixed block of parameters, one number in and one out: each is a row, not a function.

#include "core/command_table.h"

// How the failure line names the command: "name " then the code, or "'name' error=" then the code.
enum class failure_form { bare, quoted };

// `name` stands for the command's own name in its start and failure lines where they differ.
command_handler described(failure_form form = failure_form::bare, const char* name = nullptr);
