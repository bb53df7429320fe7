// The one way a command runs: refusals, map clearing, the framing lines of the log, and the stop command.

#include "core/command_context.h"
#include "core/command_ids.h"
#include "core/device.h"
#include "errors/error_codes.h"
#include "errors/errors_text.h"
#include "log/logger.h"

namespace {

const std::string& frame_line = *new std::string(107, '-');

// Ends the busy state, then forgets a stop that came too late to matter.
// In this order a stop that sees the device idle takes the ordinary path instead.
struct busy_guard {
    std::atomic<bool>& busy;
    std::atomic<bool>& stop;
    ~busy_guard() {
        busy.store(false);
        stop.store(false);
    }
};

}  // namespace

int device::do_command(CommandType command) {
    const Logger::batch log_batch;  // the command's lines reach the console and the file when it ends
    bool idle = false;
    if (!busy_.compare_exchange_strong(idle, true)) {
        if (command != cmd::stop_command) return err::busy;
        // Another thread's command is running: touch nothing it uses, only the stop flag and the log.
        Logger::i(frame_line);
        Logger::i("do_command " + std::to_string(command));
        request_stop();
        Logger::i(frame_line);
        return err::ok;
    }
    stop_requested_.store(false);
    busy_guard guard{busy_, stop_requested_};

    try {
        Logger::i(frame_line);
        if (Logger::enabled(Logger::info)) Logger::i("do_command " + std::to_string(command));
        params_.clear(params_.outputs());

        const command_row* row = find_command(command);
        if (!row || row->mode == group::not_listed) {
            Logger::e("command not found in broadcast_validation_");
            Logger::i(frame_line);
            return err::unknown_command;
        }
        const bool own_results = command != cmd::get_error_description && command != cmd::get_result_list;
        if (own_results) session_.clear_results();

        int result;
        if (row->mode == group::refused && session_.scales().size() > 1) {
            result = err::not_for_group_mode;
        } else {
            command_context context(*this, *row);
            result = row->handler ? row->handler(context) : err::unknown_command;
            if (row->keep == input::cleared) params_.clear(params_.inputs());
        }
        if (own_results) session_.own_failure_in_results(result);
        if (Logger::enabled(Logger::info))
            Logger::i("Result code for command " + std::to_string(command) + " : " + std::to_string(result) + ". " +
                      texts()->get_text(result));
        Logger::i(frame_line);
        return result;
    } catch (...) {
        Logger::e("'do_command' error");
        Logger::i(frame_line);
        return err::unexpected;
    }
}

void device::request_stop() {
    Logger::i("'stop_command' start");
    stop_requested_.store(true);
}

