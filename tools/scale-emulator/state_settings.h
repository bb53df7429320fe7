// What a scale remembers of: scale settings, screen messages and scenarios.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "emu_bytes.h"

namespace emu {

// The last message shown on the screen, as received.
struct screen_message {
    std::uint8_t duration = 0;  // seconds
    bytes title;
    bytes text;
};

// One scenario of the list: its state, name and description.
struct scenario {
    std::uint8_t state = 0;
    bytes name;
    bytes description;
};

// The clock and the date format live in the state record; the password in scale_state.
struct settings_state {
    std::uint8_t logging_type = 0;
    std::uint8_t language_code = 0;
    std::uint8_t data_processing_method = 0;
    int password_changes = 0;

    screen_message screen;
    int screen_messages = 0;
    // Called with each message shown (under the scale's lock): the emulator program prints it.
    std::function<void(const screen_message&)> on_screen;

    std::vector<scenario> scenarios;
    std::size_t scenarios_per_part = 2;  // entries per reply of the list; the list restarts after the last part
    std::size_t next_scenario = 0;       // first entry of the next part
    // Raw list payloads (total, count, entries) answered before the stored list, one per request.
    std::deque<bytes> scripted_list_parts;

    std::vector<bytes> sent_scenarios;  // every scenario received, as its bytes
    bytes encrypted;                    // the last scenario sent for encryption
    int encrypt_busy_polls = 2;         // status requests answered 172 after each encryption request
    int encrypt_polls_left = 0;
    int encrypt_status_polls = 0;
};

}  // namespace emu
