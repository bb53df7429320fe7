// Result list, code texts, the language of the texts, the process locale and the version commands.

#include "core/device.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "errors/errors_text.h"
#include "log/logger.h"
#include "utils/device_utils.h"
#include "utils/process_locale.h"

int device::get_driver_version() {
    Logger::i("'get_driver_version' start");
    return set_string_param(param::DriverVersion, output_params_, driver_version_);
}

int device::get_db_schema_version() {
    Logger::i("'get_db_schema_version' start");
    return set_string_param(param::ScaleDBSchemaVersion, output_params_, db_schema_version_);
}

// A missing or non-int ErrorCode returns the getter's code and writes nothing; otherwise the text
// for the code, from the current language table, is written as a byte array.
int device::get_error_description() {
    int code = 0;
    if (int r = get_int_param(param::ErrorCode, input_params_, code)) return r;
    return set_bytes_array_param(param::ErrorDescription, output_params_,
                                 device_utils::parse_byte_array_from_string(texts()->get_text(code)));
}

int device::get_result_list() {
    const auto language = texts();
    std::string list;
    for (const auto& [address, code] : command_results())
        list += address + ":" + std::to_string(code) + ":" + language->get_text(code) + ";";
    return set_bytes_array_param(param::CommandResults, output_params_, device_utils::parse_byte_array_from_string(list));
}

int device::change_driver_lang() {
    Logger::i("'change_driver_lang' start");
    std::wstring language;
    if (int r = get_string_param(param::Localization, input_params_, language)) return r;
    auto table = make_errors_text(device_utils::str(language));
    // When make_errors_text yields no table, the current texts stay in place and bad_value is
    // returned.
    if (!table) return err::bad_value;
    set_texts(std::move(table));
    return err::ok;
}

int device::change_locale(const std::wstring& name) {
    // Any exception from the narrowing or the locale change is logged and becomes err::unexpected,
    // so none leaves the method.
    try {
        const std::string narrow = device_utils::str(name);
        device_utils::set_process_locale(narrow);
        Logger::i("change_locale: " + narrow);
        return err::ok;
    } catch (const std::exception& e) {
        Logger::e(std::string("change_locale err: ") + e.what());
        return err::unexpected;
    }
}
