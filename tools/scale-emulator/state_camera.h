// What a scale remembers of: recognition camera, statistics and the live weight.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "emu_bytes.h"

namespace emu {

struct camera_state {
    // Recognition: after a start the status poll answers "running" this many times, then the result.
    int recognition_running_polls = 2;
    std::string recognition_result = R"({"items":[{"code":1001,"score":0.93},{"code":2001,"score":0.41}]})";
    bool recognition_started = false;
    int recognition_polls_left = 0;
    int recognition_polls = 0;      // status polls answered
    bytes last_start;               // the four bytes of the last start request
    std::uint32_t confirmed_item = 0;
    int confirmations = 0;

    // Factory reset: each status poll answers the next of these (the last one repeats);
    // 0 done, 2 disabled, 3 failed with `reset_error_text`, anything else running.
    std::vector<std::uint8_t> reset_statuses = {1, 0};
    std::string reset_error_text = "camera module not found";
    int resets = 0;
    int reset_polls = 0;

    // Statistics: the status poll answers "in preparation" this many times after a request, then ready.
    int statistic_running_polls = 1;
    int json_statistic_polls_left = 0;
    int archive_statistic_polls_left = 0;
    std::string statistic_request;  // the JSON of the last request
    bytes archive_request;          // the two bytes of the last archive request
    int json_statistic_requests = 0;
    int archive_statistic_requests = 0;

    // Live weight: the request answers the weight of the state record (the scale has one weight),
    // its tare as the second value and the weight device mode as the last byte.
    int weight_requests = 0;
};

}  // namespace emu
