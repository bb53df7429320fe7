// What the scale's identity, settings, screen, file and camera commands read and write.

#include "services/services_rows.h"

#include "core/command_ids.h"
#include "core/command_io.h"
#include "core/param_ids.h"
#include "core/param_values.h"
#include "services/scale_info.h"

using namespace param;
using k = value_kind;

namespace {

// Every state-record field is described as a plain integer, whatever its width in the reply.
param_out int_out(ParamType p) { return {p, k::integer}; }

// File-local, apart from services::state_record_outputs declared in scale_info.h; the unqualified
// call in services_io resolves to this one, since only param is brought in by a using-directive.
std::vector<param_out> state_record_outputs() {
    std::vector<param_out> out;
    // One output per parameter, in the order state_record_params gives them; an empty list there
    // gives a row with no outputs.
    for (ParamType p : services::state_record_params()) out.push_back(int_out(p));
    return out;
}

// A one-byte setting and its reading.
command_io byte_setting(CommandType number, ParamType p, std::int64_t max, const char* doc) {
    // Unlike services_docs::byte_setting, this one takes the command number first, as the entries
    // of services_io begin with it. The input is required, one byte, and bounded to 0..max;
    // set_date_format passes 2, while the logging, language and processing settings pass
    // 0xFFFFFFFF.
    return {number, {req(p, k::u8).range(0, max)}, {}, doc};
}
// A reading: no input and a single one-byte output.
command_io byte_reading(CommandType number, ParamType p, const char* doc) { return {number, {}, {{p, k::u8}}, doc}; }

}  // namespace

// Describes, command by command, what the area's commands read and write: the command, its inputs,
// its outputs and a sentence. req marks a required input and opt an optional one; or_else names
// what is used when the input is absent, says adds a note, range bounds the value or the length,
// and one_of limits the value to a listed set, as FileType takes values::file_types_sent for
// send_file but values::file_types_fetched for get_file.
const std::vector<command_io>& services_io() {
    // The largest item code taken. It bounds ItemCode on send_file, send_all_files_from_folder and
    // confirm_item_after_prediction, while get_file takes ItemCode as a plain integer with no
    // bound. services_descriptions.h holds a constant of the same value.
    constexpr std::int64_t max_item_code = 9999999;
    // Built on the first call and kept for the program's life. Several bounds follow the handlers:
    // Scenarios is at most 255 bytes because scenario_payload counts it in one byte, the screen
    // title and text are at most 0xFFFF because show_message_on_scale counts them in two, and
    // NewPassword is exactly 4 characters, as edit_password checks. An absent duration is sent as
    // 0. set_time and set_date fall back on clock_writer's local reading: 3 bytes for the time, 6
    // for the date and time. get_file reports the first scale's file in FilePath and every scale's
    // in ReceivedFiles.
    static const std::vector<command_io> list = {
        {cmd::beep, {}, {}, "Makes the scale beep."},
        {cmd::query_state_scale, {}, state_record_outputs(), "Reads the scale's state record: weight, tare, price, modes and flags."},
        {cmd::get_tovalen_protocol_version, {}, {{ScaleProtocolVersion, k::text}, {DriverProtocolVersion, k::text}},
         "Reads the scale's protocol version and checks it against this library's."},
        {cmd::get_front_app_version, {}, {{FrontAppVersion, k::text}}, "Reads the version of the scale's application."},
        {cmd::get_model_scale_version, {}, {{ModelScaleVersion, k::u8}}, "Reads the scale's model number."},
        {cmd::get_serial_number, {}, {{SerialNumber, k::text}}, "Reads the scale's serial number."},
        {cmd::get_scale_information, {}, {{JsonScaleInformation, k::json}}, "Reads the scale's description."},
        {cmd::reload_front_application, {}, {}, "Restarts the scale's application."},
        {cmd::set_zero, {}, {}, "Sets the scale to zero."},
        {cmd::set_tare, {opt(Tare, k::u32).says("absent: the scale tares what lies on it")}, {}, "Sets the tare."},
        {cmd::set_time, {opt(Time, k::bytes).or_else("the computer's local time")}, {}, "Sets the scale's clock."},
        {cmd::set_date, {opt(Date, k::bytes).or_else("the computer's local date and time")}, {}, "Sets the scale's date and clock."},
        {cmd::get_time, {}, {fixed_bytes(Time, 3)}, "Reads the scale's clock."},
        {cmd::get_date, {}, {fixed_bytes(Date, 3)}, "Reads the scale's date."},
        byte_setting(cmd::set_date_format, DateFormat, 2, "Sets the date format."),
        {cmd::edit_password, {req(NewPassword, k::text_1251).range(4, 4)}, {}, "Changes the scale's password."},
        byte_reading(cmd::get_logging, LoggingType, "Reads the scale's logging mode."),
        byte_setting(cmd::set_logging, LoggingType, 0xFFFFFFFF, "Sets the scale's logging mode."),
        byte_reading(cmd::get_scale_language, LanguageCode, "Reads the language of the scale's screen."),
        byte_setting(cmd::set_scale_language, LanguageCode, 0xFFFFFFFF, "Sets the language of the scale's screen."),
        byte_reading(cmd::get_data_processing_method, DataProcessingMethod, "Reads how the scale processes its data."),
        byte_setting(cmd::set_data_processing_method, DataProcessingMethod, 0xFFFFFFFF, "Sets how the scale processes its data."),
        {cmd::show_message_on_scale,
         {opt(ScreenMessageDuration, k::integer).range(0, 255).or_else("0"), opt(ScreenMessageTitle, k::utf8).range(0, 0xFFFF),
          opt(ScreenMessageText, k::utf8).range(0, 0xFFFF)},
         {},
         "Shows a message on the scale's screen."},
        {cmd::get_scenarios_list, {}, {{Scenarios, k::bytes, "per scenario: state digit, quoted name, quoted description"}},
         "Reads the list of scenarios."},
        {cmd::set_scenario, {req(Scenarios, k::bytes).range(0, 255)}, {}, "Sends a scenario."},
        {cmd::encrypt_scenario, {req(Scenarios, k::bytes).range(0, 255)}, {}, "Has the scale encrypt a scenario and waits for it."},
        {cmd::send_file,
         {req(FileType, k::integer).one_of(values::file_types_sent),
          opt(FilePath, k::path).or_else("FileType 10: the items collected by ADD_PRODUCT_TO_JSON and the like"),
          opt(FolderOnScale, k::bytes).says("FileType 0: the folder on the scale"),
          opt(BackupParams, k::bytes).says("FileType 7: the backup flags sent first"),
          opt(ItemCode, k::u32).range(1, max_item_code).says("FileType 9: required"),
          opt(ItemsAddingType, k::u8), opt(VistrelBackupType, k::u8).one_of(values::vistrel_backup_types),
          opt(ScaleUpdateType, k::u8).one_of(values::scale_update_types), opt(PictureNumber, k::u8)},
         {},
         "Sends a local file (or the items document) to every listed scale, in packs, and waits until each took it."},
        {cmd::send_all_files_from_folder,
         {req(FolderPath, k::path), opt(FolderOnScale, k::bytes).or_else("the scale's own folder"),
          opt(FileType, k::integer).one_of(values::file_types_sent).or_else("0"), opt(FilePath, k::path).says("set for each file"),
          opt(BackupParams, k::bytes), opt(ItemCode, k::u32).range(1, max_item_code), opt(ItemsAddingType, k::u8),
          opt(VistrelBackupType, k::u8).one_of(values::vistrel_backup_types),
          opt(ScaleUpdateType, k::u8).one_of(values::scale_update_types), opt(PictureNumber, k::u8)},
         {},
         "Sends every file of a local folder (and its subfolders) as SEND_FILE does."},
        {cmd::get_file,
         {req(FolderForSaveFile, k::path), req(FileType, k::integer).one_of(values::file_types_fetched),
          opt(FileOnScale, k::bytes).says("FileType 0: required (absent: -104)"),
          opt(FileDataSeparator, k::integer).says("FileType 4 and 6"), opt(VistrelBackupType, k::u8).one_of(values::vistrel_backup_types),
          opt(BackupParams, k::bytes).says("FileType 7: a new backup with these flags is made first"),
          opt(ItemCode, k::integer).says("FileType 12: required"), opt(StatisticsKind, k::text).says("FileType 12: required"),
          opt(RateStartDate, k::bytes).says("FileType 12"), opt(StatisticsEndDate, k::bytes).says("FileType 12"),
          opt(ArchiveStatisticsArg1, k::u8).says("FileType 13: required"), opt(ArchiveStatisticsArg2, k::u8).says("FileType 13: required")},
         {{FilePath, k::path, "the received file of the first scale"}, {ReceivedFiles, k::utf8, "every received file, one path per scale"}},
         "Fetches a file from every listed scale into FolderForSaveFile, checked against the scale's digest."},
        {cmd::get_contents_list_from_folder, {opt(TovalenFolderContentPath, k::bytes).range(0, 0xFFFF)}, {{FolderContent, k::bytes}},
         "Lists a folder on the scale."},
        {cmd::create_backup, {req(BackupParams, k::bytes)}, {}, "Has the scale make a backup."},
        {cmd::get_backup_status, {}, {}, "Asks how the backup goes: its status is the result code."},
        {cmd::get_tovalen_folder_path, {}, {{FolderOnScale, k::bytes}}, "Reads the scale's own folder path."},
        {cmd::delete_file_or_folder, {req(FolderOnScale, k::bytes).range(0, 0xFFFF)}, {}, "Deletes a file or folder on the scale."},
        {cmd::create_folder, {req(FolderOnScale, k::bytes).range(0, 0xFFFF)}, {}, "Makes a folder on the scale."},
        {cmd::start_prediction,
         {opt(PredictionCount, k::u8).or_else("5"), opt(PredictionConfirmType, k::u8).or_else("0"),
          opt(PredictionConfirmTimeout, k::u8).range(0, 255).or_else("10"), opt(PredictionWaitTimeout, k::u8).range(0, 255).or_else("10")},
         {{JsonPredictionItems, k::json}},
         "Starts a recognition by the camera and waits for its candidates."},
        {cmd::confirm_item_after_prediction, {req(ItemCode, k::u32).range(1, max_item_code)}, {}, "Tells the camera which product it was."},
        {cmd::vistrel_factory_reset, {}, {{ErrorDescription, k::utf8, "the module's text when the reset failed"}},
         "Resets the recognition module and waits until it is done."},
        {cmd::start_get_weight, {}, {}, "Starts reading the weight of the first listed scale in the background."},
        {cmd::stop_get_weight, {}, {}, "Stops the weight readings."},
    };
    // Every call returns the same list, so callers hold the reference rather than a fresh copy.
    return list;
}
