// The one way a command runs: refusals, map clearing, the framing lines of the log, and the stop command.

#include <algorithm>
#include <iterator>

#include "core/command_context.h"
#include "core/command_ids.h"
#include "core/device.h"
#include "errors/error_codes.h"
#include "errors/errors_text.h"
#include "log/logger.h"

namespace {

const std::string frame_line(107, '-');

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
        clear_map(output_params_);

        const command_row* row = find_command(command);
        if (!row || row->mode == group::not_listed) {
            Logger::e("command not found in broadcast_validation_");
            Logger::i(frame_line);
            return err::unknown_command;
        }
        const bool own_results = command != cmd::get_error_description && command != cmd::get_result_list;
        if (own_results) clear_results();

        int result;
        if (row->mode == group::refused && ip_list_.size() > 1) {
            result = err::not_for_group_mode;
        } else {
            command_context context(*this, *row);
            result = row->handler ? row->handler(context) : err::unknown_command;
            if (row->keep == input::cleared) clear_map(input_params_);
        }
        if (own_results) own_failure_in_results(result);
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

// A command that answers a failure never leaves a result list in which every scale succeeded: the
// scales still at 0 share the command's failure.
void device::own_failure_in_results(int result) {
    static const int not_failures[] = {err::ok,           err::broadcast_error, err::file_received,
                                       err::file_done,    err::in_progress,     err::task_queued,
                                       err::recognition_in_process};
    if (std::find(std::begin(not_failures), std::end(not_failures), result) != std::end(not_failures)) return;
    std::lock_guard<std::recursive_mutex> guard(maps_mutex_);
    for (const auto& [ip, code] : command_results_)
        if (code != err::ok && code != err::file_received && code != err::file_done) return;
    for (auto& [ip, code] : command_results_)
        if (code == err::ok) code = result;
}

void device::request_stop() {
    Logger::i("'stop_command' start");
    stop_requested_.store(true);
}

