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
// One byte from an int parameter, at most `max` (compared as unsigned); its low 8 bits are sent.
command_handler byte_writer(ParamType p, std::uint32_t max, std::string failure);
// What a reader takes from its reply.
enum class reply_field {
    clock,  // three bytes (time of day or date) into a byte-array output
    byte,   // one byte into an int output, 0 to 255
};
command_handler field_reader(ParamType p, reply_field f, std::string failure);

int edit_password(command_context& c);
int show_message_on_scale(command_context& c);
int get_scenarios_list(command_context& c);
int set_scenario(command_context& c);
int encrypt_scenario(command_context& c);

}  // namespace services
