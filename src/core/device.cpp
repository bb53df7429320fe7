// Construction and destruction of the driver object.

#include "core/device.h"

#include <filesystem>
#include <stdexcept>

#include "core/param_names.h"
#include "core/versions.h"
#include "errors/errors_text.h"
#include "log/logger.h"
#include "transport/kept_open_tcp_client.h"
#include "utils/device_utils.h"
#include "utils/process_locale.h"

#include <boost/asio/io_context.hpp>

namespace {
#ifdef _WIN32
constexpr const char* process_locale = ".UTF8";
#else
constexpr const char* process_locale = "C";
#endif

}  // namespace

device::device()
    : driver_version_(get_const_driver_version()),
      db_schema_version_(get_const_db_schema_version()),
      driver_protocol_version_(get_const_driver_protocol_version()) {
    set_texts(std::make_shared<errors_text_eng>());
    root_folder_ = device_utils::parse_byte_array_from_string(std::filesystem::current_path().u8string());

    // The first name in byte order describes a number (186 reads as ShelfLife).
    std::map<std::string, ParamType> by_name;
    for (const auto& row : param_rows())
        if (row.logged) by_name.emplace(row.name, row.number);
    for (const auto& [name, number] : by_name) param_name_of_.emplace(number, name);

    try {
        device_utils::set_process_locale(process_locale);
    } catch (const std::runtime_error&) {
        // A C runtime without a UTF-8 locale (msvcrt) keeps its own: the driver works on either.
    }

    Logger::i("Initialization of the driver kernel. Version: " + device_utils::str(driver_version_));
}

device::~device() {
    Logger::e("~device");
    // Areas first: a stream of theirs may still use the connections and the list.
    area_states_.clear();
    disconnect();
}

std::shared_ptr<const errors_text> device::texts() const { return std::atomic_load(&error_texts_); }

void device::set_texts(std::shared_ptr<const errors_text> texts) { std::atomic_store(&error_texts_, std::move(texts)); }
