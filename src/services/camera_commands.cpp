// The recognition camera, its statistics and the live weight stream: the command rows. The internal
// requests keep no handler: the commands and the file fetch send them, Java gets 120 for them.

#include "core/command_ids.h"
#include "core/command_table.h"
#include "core/described_command.h"
#include "services/camera.h"
#include "services/services_descriptions.h"
#include "services/weight_stream.h"

// Builds the rows of the camera and weight-stream commands. Each row pairs a command id with its
// handler, opcode, password mode and group policy. The public rows also carry their inputs,
// outputs and text. Rows with a null handler are the internal requests, known here only by opcode
// and password mode.
const command_table& camera_commands() {
    using namespace services;
    using namespace services_docs;
    // Allocated with new and never freed, so the returned reference stays valid until the process
    // ends; the function-local static builds the table on the first call only.
    // confirm_item_after_prediction uses described(failure_form::quoted) in place of a handler of
    // its own. START_GET_WEIGHT and STOP_GET_WEIGHT carry no_opcode. start_prediction's two
    // timeouts are each kept within one byte (0 to 255), and each of its four inputs has a
    // default.
    static const command_table& rows = *new command_table{
        {cmd::start_prediction, start_prediction, op(0xFF, 0x22), password::yes, group::refused, input::cleared, 0,
         {{opt(PredictionCount, k::u8).or_else("5"), opt(PredictionConfirmType, k::u8).or_else("0"),
          opt(PredictionConfirmTimeout, k::u8).range(0, 255).or_else("10"), opt(PredictionWaitTimeout, k::u8).range(0, 255).or_else("10")},
         {{JsonPredictionItems, k::json}},
         "Starts a recognition by the camera and waits for its candidates."}},
        {cmd::confirm_item_after_prediction, described(failure_form::quoted), op(0xFF, 0x24), password::yes, group::refused, input::cleared, 0,
         {{req(ItemCode, k::u32).range(1, max_item_code)}, {}, "Tells the camera which product it was."}},
        {cmd::vistrel_factory_reset, vistrel_factory_reset, op(0xFF, 0x43), password::yes, group::refused, input::cleared, 0,
         {{}, {param_out{ErrorDescription, k::utf8, "the module's text"}.only_when("the reset failed (the command answers 188)")},
         "Resets the recognition module and waits until it is done."}},
        {cmd::create_json_prediction_statistic, nullptr, op(0xFF, 0x29), password::yes, group::allowed},
        {cmd::get_json_prediction_statistic_status, nullptr, op(0xFF, 0x30), password::yes, group::allowed},
        {cmd::create_archive_prediction_statistic, nullptr, op(0xFF, 0x32), password::yes, group::not_listed},
        {cmd::get_archive_prediction_statistic_status, nullptr, op(0xFF, 0x33), password::yes, group::not_listed},
        {cmd::get_prediction_status, nullptr, op(0xFF, 0x23), password::yes, group::not_listed},
        // The weight stream frames this request itself, without a password part.
        {cmd::weight_request, nullptr, op(0xFF, 0x41), password::no, group::refused},
        {cmd::start_get_weight, start_get_weight, no_opcode, password::no, group::allowed, input::cleared, 0,
         {{}, {}, "Starts reading the weight of the first listed scale in the background."}},
        {cmd::stop_get_weight, stop_get_weight, no_opcode, password::no, group::local, input::cleared, 0,
         {{}, {}, "Stops the weight readings."}},
        {cmd::get_vistrel_factory_reset_status, nullptr, op(0xFF, 0x59), password::yes, group::refused},
    };
    // Every call hands back the same table.
    return rows;
}
