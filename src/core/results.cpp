// Result list, code texts, the language of the texts, the process locale and the version commands.

#include <clocale>
#include <locale>

#include "core/device.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "errors/errors_text.h"
#include "log/logger.h"
#include "utils/device_utils.h"

int device::get_driver_version() {
    Logger::i("'get_driver_version' start");
    return set_string_param(param::DriverVersion, output_params_, driver_version_);
}

int device::get_db_schema_version() {
    Logger::i("'get_db_schema_version' start");
    return set_string_param(param::ScaleDBSchemaVersion, output_params_, db_schema_version_);
}

int device::get_error_description() {
    int code = 0;
    if (int r = get_int_param(param::ErrorCode, input_params_, code)) return r;
    return set_bytes_array_param(param::ErrorDescription, output_params_,
                                 device_utils::parse_byte_array_from_string(texts()->get_text(code)));
}

int device::get_result_list() {
    const auto language = texts();
    std::string list;
    for (const auto& [address, code] : command_results_)
        list += address + ":" + std::to_string(code) + ":" + language->get_text(code) + ";";
    return set_bytes_array_param(param::CommandResults, output_params_, device_utils::parse_byte_array_from_string(list));
}

int device::change_driver_lang() {
    Logger::i("'change_driver_lang' start");
    std::wstring language;
    if (int r = get_string_param(param::Localization, input_params_, language)) return r;
    auto table = make_errors_text(device_utils::str(language));
    if (!table) return err::bad_value;
    set_texts(std::move(table));
    return err::ok;
}

int device::change_locale(const std::wstring& name) {
    try {
        const std::string narrow = device_utils::str(name);
        // Build the stream locale first: a name it refuses changes nothing at all.
        std::locale stream_locale(narrow);
        const char* previous = std::setlocale(LC_ALL, nullptr);
        const std::string previous_c = previous ? previous : "C";
        if (!std::setlocale(LC_ALL, narrow.c_str())) {
            std::setlocale(LC_ALL, previous_c.c_str());
            throw std::runtime_error("locale::facet::_S_create_c_locale name not valid");
        }
        std::locale::global(stream_locale);
        Logger::i("change_locale: " + narrow);
        return err::ok;
    } catch (const std::exception& e) {
        Logger::e(std::string("change_locale err: ") + e.what());
        return err::unexpected;
    }
}
