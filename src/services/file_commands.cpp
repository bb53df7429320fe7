// Files on the scale: sending, receiving, folders and backups: the command rows.

#include "core/command_ids.h"
#include "core/command_table.h"
#include "core/described_command.h"
#include "services/files.h"

using namespace services;

const command_table& file_commands() {
    static const command_table rows = {
        {cmd::send_file, send_file, no_opcode, password::yes, group::allowed},
        {cmd::get_file, get_file, no_opcode, password::yes, group::allowed},
        {cmd::get_contents_list_from_folder, get_contents_list_from_folder, op(0x1D), password::yes, group::refused},
        {cmd::create_backup, create_backup, op(0xBC), password::yes, group::allowed},
        {cmd::get_backup_status, get_backup_status, op(0xBD), password::yes, group::allowed},
        {cmd::get_tovalen_folder_path, get_tovalen_folder_path, op(0xFF, 0x07), password::yes, group::refused},
        {cmd::send_all_files_from_folder, send_all_files_from_folder, no_opcode, password::yes, group::allowed},
        {cmd::delete_file_or_folder, described(failure_form::quoted), op(0xFF, 0x35), password::yes, group::allowed},
        {cmd::create_folder, described(failure_form::quoted), op(0xFF, 0x36), password::yes, group::allowed},
        // The requests of the file exchange, one per kind and direction. The configuration file travels
        // with the password's length in front of the password.
        {cmd::file_send_0, nullptr, op(0xA9), password::yes, group::not_listed},
        {cmd::file_get_0, nullptr, op(0xAA), password::yes, group::not_listed},
        {cmd::file_send_1, nullptr, op(0x1B), password::counted, group::not_listed},
        {cmd::file_get_1, nullptr, op(0x1C), password::counted, group::not_listed},
        {cmd::file_send_2, nullptr, op(0xA8), password::yes, group::not_listed},
        {cmd::file_get_3, nullptr, op(0xAF), password::yes, group::not_listed},
        {cmd::file_send_4, nullptr, op(0x1F), password::yes, group::not_listed},
        {cmd::file_get_4, nullptr, op(0x1E), password::yes, group::not_listed},
        {cmd::file_send_5, nullptr, op(0x23), password::yes, group::not_listed},
        {cmd::file_get_5, nullptr, op(0x20), password::yes, group::not_listed},
        {cmd::file_send_6, nullptr, op(0x27), password::yes, group::not_listed},
        {cmd::file_get_6, nullptr, op(0x26), password::yes, group::not_listed},
        {cmd::file_send_7, nullptr, op(0xBF), password::yes, group::not_listed},
        {cmd::file_get_7, nullptr, op(0xBE), password::yes, group::not_listed},
        {cmd::file_send_8, nullptr, op(0xFF, 0x0C), password::yes, group::not_listed},
        {cmd::file_get_8, nullptr, op(0xFF, 0x0B), password::yes, group::not_listed},
        {cmd::file_send_10, nullptr, op(0xFF, 0x13), password::yes, group::not_listed},
        {cmd::file_get_10, nullptr, op(0xFF, 0x12), password::yes, group::not_listed},
        {cmd::file_send_9, nullptr, op(0xFF, 0x10), password::yes, group::not_listed},
        {cmd::file_send_11, nullptr, op(0xFF, 0x26), password::yes, group::not_listed},
        {cmd::file_get_12, nullptr, op(0xFF, 0x31), password::yes, group::allowed},
        {cmd::file_get_13, nullptr, op(0xFF, 0x34), password::yes, group::not_listed},
        {cmd::file_send_14, nullptr, op(0xFF, 0x56), password::yes, group::allowed},
    };
    return rows;
}
