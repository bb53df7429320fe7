// A child of fork uses the library while other threads of the parent log and create driver objects:
// no lock one of them held at the fork may stay held in the child.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/library.h"
#include "support/child_process.h"
#include "support/driver_fixture.h"

namespace {

#ifndef _WIN32

// What a child does: create an object, run a command that sends nothing, destroy the object.
int child_uses_the_library() {
    void* handle = nullptr;
    library::instance().create_device(&handle);
    const std::shared_ptr<device> d = library::instance().find_device(handle);
    const int result = d ? d->do_command(cmd::get_driver_version) : -1;
    Logger::i("child done");
    const bool destroyed = library::instance().destroy_device(&handle);
    return result == 0 && destroyed ? 0 : 1;
}

TEST(LibraryForkThreaded, ChildrenUseTheLibraryWhileOtherThreadsLogAndCreateObjects) {
    fixture::init_logging();
    platform::QuietStdout quiet;  // the children's lines too: they share this standard output
    // Ends and joins the parent's threads however the test leaves.
    struct threads {
        std::atomic<bool> done{false};
        std::thread logger, creator;
        ~threads() {
            done = true;
            if (logger.joinable()) logger.join();
            if (creator.joinable()) creator.join();
        }
    } parent;
    std::atomic<bool>& done = parent.done;
    // One thread logs in every way (a batch, records, a warning that writes at once); another creates and
    // destroys objects, which holds the registry, changes the locale and logs under the registry's lock.
    parent.logger = std::thread([&] {
        for (int n = 0; !done.load(); ++n) {
            {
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
            void* handle = nullptr;
            library::instance().create_device(&handle);
            library::instance().destroy_device(&handle);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });

    int failed = 0;
    for (int child = 0; child < 100 && failed < 3; ++child) {
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(child_uses_the_library());
        ASSERT_GT(pid, 0) << "fork failed";
        // A child needs a few milliseconds; one that waits for a lock held in the parent never ends.
        const auto status = child_process::wait_for(pid, std::chrono::seconds(2));
        if (!child_process::exited_with(status, 0)) {
            ++failed;
            ADD_FAILURE() << "child " << child << ": " << child_process::describe(status);
        }
    }
}

#else

TEST(LibraryForkThreaded, ChildrenUseTheLibraryWhileOtherThreadsLogAndCreateObjects) {
    GTEST_SKIP() << "no fork on Windows";
}

#endif

}  // namespace
