#pragma once
// The scale's state record, its identity and versions, and the actions it carries out at once.

#include <vector>

#include "base/types.h"
#include "core/command_io.h"

class command_context;

namespace services {
int query_state_scale(command_context& c);
int get_tovalen_protocol_version(command_context& c);
int get_front_app_version(command_context& c);
int get_serial_number(command_context& c);

// Every output of the state record (QUERY_STATE_SCALE) with the kind it is stored as: each field and the
// bits some are split into.
std::vector<param_out> state_record_outputs();

}  // namespace services
