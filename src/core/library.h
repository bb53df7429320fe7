#pragma once
// The process-wide registry of driver objects. It is never destroyed: a call may still run on another
// thread while the process exits. At exit only the devices go, each when no call holds it any more.
// A child of fork leaves the parent's devices alone: it neither uses nor destroys them.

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

private:
    library();
    ~library() = delete;
    int position_locked(void* handle) const;
    void remove(std::size_t index);
    // Logs a handle that belongs to the parent process; any other goes unremarked.
    void note_parents_locked(void* handle) const;
    void destroy_all_at_exit();
#ifndef _WIN32
    void take_over_in_child();
#endif

    std::mutex mutex_;
    std::vector<std::shared_ptr<device>> devices_;
    // The parent's devices, as a child of fork found them. Never released: destroying one would shut
    // connections the parent still uses and wait for threads this process does not have.
    std::vector<std::shared_ptr<device>> parents_;
};
