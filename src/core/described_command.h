#pragma once
// One engine for every command whose request and reply are its description's fields: the payload is
// its inputs in order, the reply its outputs in order. Setting or getting one value, a counted text, a
// fixed block of parameters, one number in and one out: each is a row, not a function.

#include <cstdint>

#include "core/command_table.h"

class payload_builder;

// How the failure line names the command: "name " then the code, or "'name' error=" then the code.
enum class failure_form { bare, quoted };

// `name` stands for the command's own name in its start and failure lines where they differ.
command_handler described(failure_form form = failure_form::bare, const char* name = nullptr);

// Input `p` as the running command's row describes it, so that a handler of several steps checks the
// row's own limits and the row stays the one source of a range; nullptr (logged) when the row lacks it.
const param_in* described_input(const command_context& c, ParamType p);
// Puts input `p` with the kind and range its row gives it, as the engine puts a required input (-7, -8,
// -104): for a handler that has found the input needed, optional in the row or not.
int put_described(command_context& c, payload_builder& b, ParamType p);
// Reads int input `p` within the range its row gives it (-7, -8, -104 as the payload builder).
int read_described(command_context& c, ParamType p, std::uint32_t& out);
// The same for an optional input: `fallback` when it is absent.
int read_described_or(command_context& c, ParamType p, std::uint32_t fallback, std::uint32_t& out);
