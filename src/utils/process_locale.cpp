#include "utils/process_locale.h"

#include <clocale>
#include <locale>
#include <mutex>
#include <optional>
#include <stdexcept>

#ifndef _WIN32
#include <pthread.h>
#endif

namespace {

std::mutex& locale_lock() {
    static std::mutex* const lock = new std::mutex();  // leaked: a late thread may still call it at exit
    return *lock;
}

}  // namespace

namespace device_utils {

void keep_locale_usable_over_fork() {
#ifndef _WIN32
    // A child of fork has only the forking thread: a change under way on another thread at the fork
    // would leave the lock held there for good.
    static const int registered = ::pthread_atfork([] { locale_lock().lock(); }, [] { locale_lock().unlock(); },
                                                   [] { locale_lock().unlock(); });
    (void)registered;
#endif
}

void set_process_locale(const std::string& name) {
    keep_locale_usable_over_fork();
    std::lock_guard<std::mutex> guard(locale_lock());
    // Build the stream locale first: a name it refuses changes nothing at all. MinGW's C++ library
    // knows no locale by name but "C": there the streams keep theirs and only the C runtime changes.
    std::optional<std::locale> stream_locale;
    try {
        stream_locale.emplace(name);
    } catch (const std::runtime_error&) {
#ifndef _WIN32
        throw;
#endif
    }
    const char* current = std::setlocale(LC_ALL, nullptr);
    const std::string previous = current ? current : "C";
    if (!std::setlocale(LC_ALL, name.c_str())) {
        std::setlocale(LC_ALL, previous.c_str());
        throw std::runtime_error("locale::facet::_S_create_c_locale name not valid");
    }
    if (stream_locale) std::locale::global(*stream_locale);
}

}  // namespace device_utils
