// The one way a command runs: refusals, map clearing, the framing lines of the log, and the stop command.

#include "core/command_ids.h"
#include "core/device.h"
#include "errors/error_codes.h"
#include "errors/errors_text.h"
#include "log/logger.h"

namespace {

const std::string frame_line(107, '-');

// Commands after which the input map survives: block appends collect records over several calls.
bool keeps_input(CommandType c) {
    switch (c) {
        case cmd::add_plu_to_block:
        case cmd::add_message_to_block:
        case cmd::get_result_list:
        case cmd::get_db_schema_version:
        case cmd::add_message_to_block_utf8:
        case cmd::change_driver_root_folder:
            return true;
        default:
            return false;
    }
}

// Ends the busy state, then forgets a stop that came too late to matter.
// In this order a stop that sees the device idle takes the ordinary path instead.
struct busy_guard {
    device& d;
    ~busy_guard() {
        d.busy_.store(false);
        d.stop_requested_.store(false);
    }
};

}  // namespace

int device::do_command(CommandType command) {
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
    busy_guard guard{*this};

    try {
        Logger::i(frame_line);
        Logger::i("do_command " + std::to_string(command));
        output_params_.clear();

        auto accepted = broadcast_validation_.find(command);
        if (accepted == broadcast_validation_.end()) {
            Logger::e("command not found in broadcast_validation_");
            Logger::i(frame_line);
            return err::unknown_command;
        }
        if (command != cmd::get_error_description && command != cmd::get_result_list) command_results_.clear();

        int result;
        if (!accepted->second && ip_list_.size() > 1) {
            result = err::not_for_group_mode;
        } else {
            const command_row* row = find_command(command);
            result = row && row->handler ? (this->*(row->handler))() : err::unknown_command;
            if (!keeps_input(command)) input_params_.clear();
        }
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

int device::stop_command() {
    // Reached only when no other command runs: there is nothing to stop.
    Logger::i("'stop_command' start");
    return err::ok;
}
