// The commands the core answers itself: the scale list and connections, results and texts, versions, stop.

#include "core/command_context.h"
#include "core/command_ids.h"
#include "core/device.h"
#include "errors/error_codes.h"
#include "log/logger.h"

namespace {

// A core operation of the device as a handler.
command_handler run(int (device::*operation)()) {
    return [operation](command_context& c) { return (c.core().*operation)(); };
}

int stop_command(command_context& c) {
    // Reached only when no other command runs: there is nothing to stop.
    c.log_start();
    return err::ok;
}

}  // namespace

const command_table& core_commands() {
    static const command_table rows = {
        {cmd::connect, run(&device::connect), no_opcode, password::no, group::allowed},
        {cmd::get_driver_version, run(&device::get_driver_version), no_opcode, password::no, group::allowed},
        {cmd::add_ip_to_list, run(&device::add_ip_to_list), no_opcode, password::no, group::allowed},
        {cmd::clear_ip_list, run(&device::clear_ip_list), no_opcode, password::no, group::allowed},
        {cmd::get_error_description, run(&device::get_error_description), no_opcode, password::no, group::allowed},
        {cmd::get_result_list, run(&device::get_result_list), no_opcode, password::no, group::allowed, input::kept},
        {cmd::get_db_schema_version, run(&device::get_db_schema_version), no_opcode, password::no, group::allowed, input::kept},
        {cmd::change_driver_lang, run(&device::change_driver_lang), no_opcode, password::no, group::allowed},
        {cmd::change_driver_root_folder, run(&device::change_driver_root_folder), no_opcode, password::no, group::allowed,
         input::kept},
        {cmd::stop_command, stop_command, no_opcode, password::no, group::allowed},
        {cmd::disconnect, run(&device::disconnect), no_opcode, password::no, group::allowed},
        {cmd::change_driver_connection_type, run(&device::change_driver_connection_type), no_opcode, password::no,
         group::allowed},
    };
    return rows;
}
