// Files on the scale: sending, receiving, folders and backups: the command rows.

#include "core/command_ids.h"
#include "core/command_table.h"
#include "core/described_command.h"
#include "services/files.h"
#include "services/services_descriptions.h"

using namespace services;

// Builds the rows of the file commands. The public rows come first, with handlers and the inputs,
// outputs and texts that describe them. The file-exchange requests come after, one per file kind
// and direction, with no handler. Of those requests, only file_get_12 and file_send_14 are marked
// group::allowed; every other one is not_listed.
const command_table& file_commands() {
    using namespace services_docs;
    // The scale, not the driver, judges these bytes.
    static const char* const low_byte_sent = "its low byte is sent to the scale as given";
    // Used only as the .others text of VistrelBackupType in GET_FILE. Values outside
    // vistrel_backup_types are described as sent on rather than refused, and the naming of the
    // FileType 5 copy depends on them.
    static const char* const low_byte_sent_evo = "its low byte is sent to the scale as given, and the copy of FileType 5 is named .evo";
    // The .others text of ScaleUpdateType in SEND_FILE and SEND_ALL_FILES_FROM_FOLDER. Values
    // outside scale_update_types still go to the scale, and the wait after a software update then
    // follows the path of value 0.
    static const char* const polled_as_0 = "its low byte is sent to the scale as given, and a software update is polled as with 0";
    // Allocated with new and never freed, so the reference stays valid until the process ends, and
    // built on the first call only. ItemCode is k::u32 limited to 1..max_item_code when sending,
    // but a plain k::integer with no range in GET_FILE. SEND_FILE takes FileType from
    // file_types_sent and GET_FILE from file_types_fetched. SEND_ALL_FILES_FROM_FOLDER makes
    // FileType optional, defaulting to 0. file_send_1 and file_get_1 are the only rows with
    // password::counted; every other row here uses password::yes.
    static const command_table& rows = *new command_table{
        {cmd::send_file, send_file, no_opcode, password::yes, group::allowed, input::cleared, 0,
         {{req(FileType, k::integer).one_of(values::file_types_sent),
          opt(FilePath, k::path).or_else("FileType 10: the items collected by ADD_PRODUCT_TO_JSON and the like")
              .wrong_kind_gives(-104),
          opt(FolderOnScale, k::bytes).says("FileType 0: the folder on the scale").drops_wrong_kind(),
          opt(BackupParams, k::bytes).says("FileType 7: the backup flags sent first"),
          opt(ItemCode, k::u32).range(1, max_item_code).says("FileType 9: required"),
          opt(ItemsAddingType, k::u8), opt(VistrelBackupType, k::u8).one_of(values::vistrel_backup_types).others(low_byte_sent),
          opt(ScaleUpdateType, k::u8).one_of(values::scale_update_types).others(polled_as_0), opt(PictureNumber, k::u8)},
         {},
         "Sends a local file (or the items document) to every listed scale, in packs, and waits until each took it."}},
        {cmd::get_file, get_file, no_opcode, password::yes, group::allowed, input::cleared, 0,
         {{req(FolderForSaveFile, k::path), req(FileType, k::integer).one_of(values::file_types_fetched),
          opt(FileOnScale, k::bytes).says("FileType 0: required (absent: the command answers -104)").wrong_kind_gives(-104),
          opt(FileDataSeparator, k::integer).says("FileType 4 and 6"),
          opt(VistrelBackupType, k::u8).one_of(values::vistrel_backup_types).others(low_byte_sent_evo),
          opt(BackupParams, k::bytes).says("FileType 7: a new backup with these flags is made first"),
          opt(ItemCode, k::integer).says("FileType 12: required (absent: the command answers -7)"),
          opt(StatisticsKind, k::text).says("FileType 12: required (absent: the command answers -7)"),
          opt(RateStartDate, k::bytes).says("FileType 12"), opt(StatisticsEndDate, k::bytes).says("FileType 12"),
          opt(ArchiveStatisticsArg1, k::u8).says("FileType 13: required (absent: the command answers -104)"),
          opt(ArchiveStatisticsArg2, k::u8).says("FileType 13: required (absent: the command answers -104)")},
         {{FilePath, k::path, "where the received file was written; with several scales listed, that of the last scale whose copy arrived"},
          {ReceivedFiles, k::utf8, "every received file, one absolute path per line"}},
         "Fetches a file from every listed scale into FolderForSaveFile, checked against the scale's digest.",
         "Each scale whose copy arrived reads -112 \"File received.\" in the result list (getResultList) while the "
         "command answers 0: a caller that counts the entries other than 0 as failures must take -112 as a success. "
         "124 \"Invalid parameter value.\" is the scale's own answer for a file it does not hold (no file of that kind, "
         "or none at FileOnScale): with one scale listed the command answers 124, with several that scale reads 124 in "
         "the result list and the command answers -111. FileType 0 fetches from one scale only: with more than one "
         "listed the command answers -110 and sends nothing. "
         "With every FileType but 1 the command polls, and takes seconds even for a small file: with FileType 10, 12 and "
         "13 (and 7 with BackupParams) the "
         "scale makes the file first, and the command asks for its status every 2 seconds, 2 seconds after each answer "
         "(the last too), until no listed scale answers 172 (in progress), for at most 900 polls (half an hour; a scale "
         "still busy then reads -5). With every FileType but 1 it then asks the scale for the file's digest, and asks "
         "again every 2 seconds until each scale has given it, again at most 900 times (a scale without one then reads "
         "-5). Against the emulator a fetch of FileType 10 takes about 8 seconds, and one of 12 or 13 about 4"}},
        {cmd::get_contents_list_from_folder, get_contents_list_from_folder, op(0x1D), password::yes, group::refused, input::cleared, 0,
         {{opt(TovalenFolderContentPath, k::bytes).range(0, 0xFFFF)}, {param_out{FolderContent, k::bytes}.only_when("the folder holds at least one entry")},
         "Lists a folder on the scale."}},
        {cmd::create_backup, create_backup, op(0xBC), password::yes, group::allowed, input::cleared, 0,
         {{req(BackupParams, k::bytes)}, {}, "Has the scale make a backup."}},
        {cmd::get_backup_status, get_backup_status, op(0xBD), password::yes, group::allowed, input::cleared, 0,
         {{}, {}, "Asks how the backup goes: its status is the result code."}},
        {cmd::get_tovalen_folder_path, get_tovalen_folder_path, op(0xFF, 0x07), password::yes, group::refused, input::cleared, 0,
         {{}, {{FolderOnScale, k::bytes}}, "Reads the scale's own folder path."}},
        {cmd::send_all_files_from_folder, send_all_files_from_folder, no_opcode, password::yes, group::allowed, input::cleared, 0,
         {{req(FolderPath, k::path), opt(FolderOnScale, k::bytes).or_else("the scale's own folder").drops_wrong_kind(),
          opt(FileType, k::integer).one_of(values::file_types_sent).or_else("0"), opt(FilePath, k::path).says("set for each file"),
          opt(BackupParams, k::bytes), opt(ItemCode, k::u32).range(1, max_item_code), opt(ItemsAddingType, k::u8),
          opt(VistrelBackupType, k::u8).one_of(values::vistrel_backup_types).others(low_byte_sent),
          opt(ScaleUpdateType, k::u8).one_of(values::scale_update_types).others(polled_as_0), opt(PictureNumber, k::u8)},
         {},
         "Sends every file of a local folder (and its subfolders) as SEND_FILE does."}},
        {cmd::delete_file_or_folder, described(failure_form::quoted), op(0xFF, 0x35), password::yes, group::allowed, input::cleared, 0,
         {{req(FolderOnScale, k::bytes).range(0, 0xFFFF)}, {}, "Deletes a file or folder on the scale."}},
        {cmd::create_folder, described(failure_form::quoted), op(0xFF, 0x36), password::yes, group::allowed, input::cleared, 0,
         {{req(FolderOnScale, k::bytes).range(0, 0xFFFF)}, {}, "Makes a folder on the scale."}},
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
    // Callers get a reference to the one table; it is never copied or rebuilt here.
    return rows;
}
