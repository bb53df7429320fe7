#pragma once
// The process-wide registry of driver objects.

#include <memory>
#include <mutex>
#include <vector>

class device;

class library {
public:
    static library& instance();

    // Creates and registers a device; writes its address (the handle) to `handle`.
    void create_device(void** handle);
    // The device behind a handle, kept alive for the caller's whole call even if another thread
    // destroys the handle meanwhile; nullptr for an unknown handle.
    std::shared_ptr<device> find_device(void* handle);
    int get_device_position(void* handle);
    // Removes the device; false (with the missing-device lines) when the handle names none.
    bool destroy_device(void** handle);

    ~library();

private:
    library();
    int position_locked(void* handle) const;
    void remove(std::size_t index);

    std::mutex mutex_;
    std::vector<std::shared_ptr<device>> devices_;
};
