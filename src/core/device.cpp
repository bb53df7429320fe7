// Construction and destruction of the driver object, the language of its texts and the process locale.

#include "core/device.h"

#include <stdexcept>

#include "core/versions.h"
#include "errors/error_codes.h"
#include "errors/errors_text.h"
#include "log/logger.h"
#include "utils/device_utils.h"
#include "utils/process_locale.h"

namespace {
#ifdef _WIN32
constexpr const char* process_locale = ".UTF8";
#else
constexpr const char* process_locale = "C";
#endif

}  // namespace

device::device() {
    set_texts(std::make_shared<errors_text_eng>());
    try {
        device_utils::set_process_locale(process_locale);
    } catch (const std::runtime_error&) {
        // A C runtime without a UTF-8 locale (msvcrt) keeps its own: the driver works on either.
    }

    Logger::i("Initialization of the driver kernel. Version: " + device_utils::str(get_const_driver_version()));
}

device::~device() {
    Logger::e("~device");
    // Areas first: a stream of theirs may still use the connections and the list.
    area_states_.clear();
    session_.disconnect();
}

std::shared_ptr<const errors_text> device::texts() const { return std::atomic_load(&error_texts_); }

void device::set_texts(std::shared_ptr<const errors_text> texts) { std::atomic_store(&error_texts_, std::move(texts)); }

std::vector<std::string> device::result_entries() const { return session_.result_entries(*texts()); }

int device::change_locale(const std::wstring& name) {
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
