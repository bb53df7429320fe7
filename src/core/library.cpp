#include "core/library.h"

#include <cstdlib>
#include <iterator>
#include <locale>
#include <sstream>
#include <string>

#include "core/device.h"
#include "log/logger.h"
#include "utils/process_locale.h"

#ifndef _WIN32
#include <pthread.h>
#endif

namespace {

// A handle as the standard streams print a pointer.
std::string address_text(void* handle) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << handle;
    return text.str();
}

}  // namespace

library& library::instance() {
    static library* const registry = new library();
    return *registry;
}

namespace {
// Made while the library loads, before any thread can call it: a child forked while another thread was
// making it would wait for that forever.
[[maybe_unused]] const library& registry_at_load = library::instance();
}  // namespace

library::library() {
#ifndef _WIN32
    // A child of fork has only the forking thread: a create or destroy under way on another thread at
    // the fork would leave the registry locked there for good. Devices are made and logged under this
    // lock: the log's and the locale's handlers are registered first, so this prepare runs before theirs.
    Logger::keep_usable_over_fork();
    device_utils::keep_locale_usable_over_fork();
    static library* const self = this;
    ::pthread_atfork([] { self->mutex_.lock(); }, [] { self->mutex_.unlock(); }, [] { self->take_over_in_child(); });
#endif
    // Registered while the library loads, before the log's own handler: that one runs first and writes
    // what waits, then this one destroys the devices.
    std::atexit([] { instance().destroy_all_at_exit(); });
}

void library::destroy_all_at_exit() {
    std::vector<std::shared_ptr<device>> owners;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        owners.swap(devices_);
    }
    owners.clear();  // a device a call still holds goes when that call ends
}

#ifndef _WIN32
void library::take_over_in_child() {
    parents_.insert(parents_.end(), std::make_move_iterator(devices_.begin()), std::make_move_iterator(devices_.end()));
    devices_.clear();
    mutex_.unlock();
}
#endif

void library::note_parents_locked(void* handle) const {
    for (const auto& d : parents_)
        if (d.get() == handle) {
            Logger::e("handle:" + address_text(handle) + " belongs to the parent process");
            return;
        }
}

void library::create_device(void** handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto created = std::make_shared<device>();
    devices_.push_back(created);
    *handle = created.get();
    Logger::console("library.create_device() handle:" + address_text(*handle) + "\n");
}

int library::position_locked(void* handle) const {
    for (std::size_t i = 0; i < devices_.size(); ++i)
        if (devices_[i].get() == handle) return static_cast<int>(i);
    return -1;
}


int library::get_device_position(void* handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    return position_locked(handle);
}

std::shared_ptr<device> library::find_device(void* handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int at = position_locked(handle);
    if (at < 0) {
        note_parents_locked(handle);
        return nullptr;
    }
    return devices_[static_cast<std::size_t>(at)];
}

void library::remove(std::size_t index) { devices_.erase(devices_.begin() + static_cast<std::ptrdiff_t>(index)); }

bool library::destroy_device(void** handle) {
    std::shared_ptr<device> last_owner;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Destroy is a flush point: console() writes what waits, then its own lines.
        std::string printed = "library.destroy_device() handle:" + address_text(*handle) + "\n";
        const int at = position_locked(*handle);
        found = at >= 0;
        if (found) {
            // A call still running on another thread keeps its own owner; the device goes when that call ends.
            last_owner = devices_[static_cast<std::size_t>(at)];
            remove(static_cast<std::size_t>(at));
            printed += "device removed" + address_text(*handle) + "\n";
        } else {
            note_parents_locked(*handle);
            printed += "the device is missing" + address_text(*handle) + "\n";
        }
        Logger::console(printed + "library.destroy_device() END\n");
    }
    last_owner.reset();  // the device's own last lines, when this was its last owner
    Logger::flush();
    return found;
}
