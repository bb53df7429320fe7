#pragma once
// The scale's settings (clock, date format, password, one-byte settings), the screen message and the
// scenarios.

#include <chrono>
#include <cstdint>
#include <string>

#include "core/command_table.h"
#include "base/types.h"

class command_context;

namespace services {

// What the settings commands keep across commands: the waits of the encryption poll, which tests shorten.
struct settings_state {
    std::chrono::milliseconds encrypt_poll_interval{200};
    // A scenario is at most 255 bytes; a scale still busy with it after this long has stalled.
    std::chrono::milliseconds encrypt_limit{std::chrono::minutes(5)};
};

// The clock: the parameter's bytes as given, or the computer's local time (with the date when `with_date`).
command_handler clock_writer(ParamType p, bool with_date, std::string failure);

int edit_password(command_context& c);
int show_message_on_scale(command_context& c);
int get_scenarios_list(command_context& c);
int encrypt_scenario(command_context& c);

}  // namespace services
