#pragma once
// The recognition camera: recognition, confirmation, factory reset, and the preparation of the
// recognition statistics that the file fetch asks for before it takes them over as files.

class command_context;

namespace services {
// Commands.
int start_prediction(command_context& c);
int vistrel_factory_reset(command_context& c);

// Status polls of the two commands above: 0 done; -114 recognition running; the reset's status byte
// (2 disabled, 3 failed with a text, any other still running); or the exchange's failure code.
int get_prediction_status(command_context& c);
int get_vistrel_factory_reset_status(command_context& c);

// The statistics, called by the file fetch with its own context and the parameters in its input map.
// JSON statistic (file kind 12): ItemCode, 327 DAYS/MONTHS/YEARS, optional dates 325 and 326.
int create_json_prediction_statistic(command_context& c);
// Archive statistic (file kind 13): the low bytes of 328 and 329.
int create_archive_prediction_statistic(command_context& c);
// 0 ready, 172 still in preparation (the scale's result entry stays 0), or the exchange's failure code.
int get_json_prediction_statistic_status(command_context& c);
int get_archive_prediction_statistic_status(command_context& c);

// How long the two waits pause and how far they go; the device keeps one, tests shorten it.
struct camera_waits {
    int recognition_pause_ms = 200;
    // Ten minutes of polls: far past the longest wait the scale itself can be given (2 x 255 s).
    int recognition_polls = 3000;
    int reset_pause_ms = 400;
    int reset_tries = 500;
};
}  // namespace services
