// A child of fork uses the library while other threads of the parent log, create driver objects, run a
// weight stream and hold a kept-open connection: no lock one of them held at the fork may stay held in
// the child, and the child leaves the parent's objects, threads and connections alone, also at its exit.

#include <atomic>
#include <chrono>
#include <mutex>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/library.h"
#include "support/child_process.h"
#include "support/driver_fixture.h"

namespace {

#ifndef _WIN32

// Set in each child. The leak check at exit would stop every thread its registry lists, and in a child
// of fork those are the parent's threads: it cannot stop them (the child hangs), and what only they held
// would read as leaks.
bool forked_child = false;

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"))) int __lsan_is_turned_off() { return forked_child ? 1 : 0; }
#endif

namespace {
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's allocator holds none of its locks across fork: a child hangs in its first
// allocation when a thread of the parent was inside the allocator at the fork. Under it the test's own
// threads, which allocate all the time, hold still while a child is forked.
constexpr bool hold_still_at_fork = true;
#else
constexpr bool hold_still_at_fork = false;
#endif
}  // namespace
#if defined(__SANITIZE_THREAD__)
// The thread sanitizer waits a second at every exit for other threads to finish: a hundred children that
// exit normally would take minutes, waiting for threads they do not have.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_options() { return "atexit_sleep_ms=0"; }
#endif

namespace {

// What a child does: create an object, run a command that sends nothing, destroy the object; find the
// parent's objects unknown, with the line that says why.
int child_uses_the_library(const std::vector<void*>& parents) {
    void* handle = nullptr;
    library::instance().create_device(&handle);
    const std::shared_ptr<device> d = library::instance().find_device(handle);
    const int result = d ? d->do_command(cmd::get_driver_version) : -1;
    Logger::i("child done");
    const bool destroyed = library::instance().destroy_device(&handle);
    if (result != 0 || !destroyed) return 1;
    for (void* parent : parents) {
        if (library::instance().find_device(parent)) return 2;
        void* copy = parent;
        if (library::instance().destroy_device(&copy)) return 3;
    }
    const std::string log = Logger::get_memory_log_data();
    std::size_t lines = 0;
    for (auto at = log.find("belongs to the parent process"); at != std::string::npos;
         at = log.find("belongs to the parent process", at + 1))
        ++lines;
    return lines >= 2 * parents.size() ? 0 : 4;
}

// A driver object in the registry, as Java creates one and uses it: only the registry holds it, each
// call finds it by its handle. Destroyed with the test however it leaves.
struct registered {
    void* handle = nullptr;
    registered() { library::instance().create_device(&handle); }
    ~registered() {
        run(cmd::stop_get_weight);
        library::instance().destroy_device(&handle);
    }
    int run(CommandType c) const {
        const auto d = library::instance().find_device(handle);
        return d ? d->do_command(c) : -1000;
    }
    void set(ParamType p, int v) const {
        if (const auto d = library::instance().find_device(handle)) d->set_int_param(p, v);
    }
    void set(ParamType p, const std::string& v) const {
        if (const auto d = library::instance().find_device(handle)) d->set_string_param(p, std::wstring(v.begin(), v.end()));
    }
    void list(const emu::scale& s, int protocol) const {
        set(param::Ip, s.address());
        set(param::Port, std::to_string(s.port()));
        set(param::AdminPassword, "1234");
        set(param::Protocol, protocol);
        set(param::ConnectTimeout, 1);
    }
};

TEST(LibraryForkThreaded, ChildrenUseTheLibraryWhileOtherThreadsLogAndCreateObjects) {
    fixture::init_logging();
    platform::QuietStdout quiet;  // the children's lines too: they share this standard output
    emu::options o;
    o.scales = 2;
    emu::scale_emulator scales(o);
    // One object of the parent's holds a kept-open connection to the first scale, another streams the
    // second scale's weight.
    registered kept, streaming;
    kept.set(param::ConnectionType, 1);
    ASSERT_EQ(kept.run(cmd::change_driver_connection_type), 0);
    kept.list(scales.at(0), 1);
    ASSERT_EQ(kept.run(cmd::connect), 0);
    ASSERT_EQ(kept.run(cmd::get_serial_number), 0);
    const int connections = scales.at(0).connections();
    streaming.list(scales.at(1), 1);
    ASSERT_EQ(streaming.run(cmd::add_ip_to_list), 0);
    ASSERT_EQ(streaming.run(cmd::start_get_weight), 0);
    const std::vector<void*> parents{kept.handle, streaming.handle};
    // Ends and joins the parent's threads however the test leaves.
    struct threads {
        std::atomic<bool> done{false};
        std::mutex at_fork;
        std::thread logger, creator;
        ~threads() {
            done = true;
            if (logger.joinable()) logger.join();
            if (creator.joinable()) creator.join();
        }
    } parent;
    std::atomic<bool>& done = parent.done;
    const auto hold_for_fork = [&parent] {
        std::unique_lock<std::mutex> held(parent.at_fork, std::defer_lock);
        if (hold_still_at_fork) held.lock();
        return held;
    };
    // One thread logs in every way (a batch, records, a warning that writes at once); another creates and
    // destroys objects, which holds the registry, changes the locale and logs under the registry's lock.
    parent.logger = std::thread([&] {
        for (int n = 0; !done.load(); ++n) {
            {
                const auto held = hold_for_fork();
                const Logger::batch command;
                Logger::i("parent record " + std::to_string(n));
                if (n % 50 == 0) Logger::w("parent warning " + std::to_string(n));
            }
            // Busy, but no flood: writing tens of megabytes a second would stall every write of the children.
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    parent.creator = std::thread([&] {
        while (!done.load()) {
            {
                const auto held = hold_for_fork();
                void* handle = nullptr;
                library::instance().create_device(&handle);
                library::instance().destroy_device(&handle);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });

    int failed = 0;
    for (int child = 0; child < 100 && failed < 3; ++child) {
        pid_t pid = -1;
        {
            const auto held = hold_for_fork();
            pid = ::fork();
        }
        // exit, not _exit: the library's clean-up at exit runs in the child too.
        if (pid == 0) {
            forked_child = true;
            std::exit(child_uses_the_library(parents));
        }
        ASSERT_GT(pid, 0) << "fork failed";
        // A child needs a few milliseconds; one that waits for a lock held in the parent never ends.
        const auto status = child_process::wait_for(pid, std::chrono::seconds(2));
        if (!child_process::exited_with(status, 0)) {
            ++failed;
            ADD_FAILURE() << "child " << child << ": " << child_process::describe(status);
        }
    }

    // The parent's objects are untouched: the same connection answers, and the stream still asks.
    EXPECT_EQ(kept.run(cmd::get_serial_number), 0);
    EXPECT_EQ(scales.at(0).connections(), connections);
    const int asked = scales.at(1).with_state([](emu::scale_state& s) { return s.camera.weight_requests; });
    EXPECT_TRUE(fixture::wait_until(
        [&] { return scales.at(1).with_state([](emu::scale_state& s) { return s.camera.weight_requests; }) > asked; }));
}

#else

TEST(LibraryForkThreaded, ChildrenUseTheLibraryWhileOtherThreadsLogAndCreateObjects) {
    GTEST_SKIP() << "no fork on Windows";
}

#endif

}  // namespace
