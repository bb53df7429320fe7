// The handle registry: handles, unknown handles, and a device kept alive by a call in flight.

#include <thread>

#include "core/library.h"
#include "support/driver_fixture.h"
#include "support/console_capture.h"

namespace {
void* create_one() {
    void* handle = nullptr;
    library::instance().create_device(&handle);
    return handle;
}
}  // namespace

TEST(Library, HandlesStayValidUntilDestroyedAndUnknownOnesChangeNothing) {
    fixture::init_logging();
    void* first = create_one();
    void* second = create_one();
    EXPECT_NE(first, second);

    console_capture destroyed;
    library::instance().destroy_device(&first);
    const std::string printed = destroyed.stop();
    EXPECT_NE(printed.find("device removed"), std::string::npos);
    EXPECT_EQ(printed.find("the device is missing"), std::string::npos);
    EXPECT_EQ(library::instance().find_device(first), nullptr);
    EXPECT_NE(library::instance().find_device(second), nullptr);

    int never_registered = 0;
    void* unknown = &never_registered;
    console_capture unknown_one;
    library::instance().destroy_device(&unknown);
    const std::string missing = unknown_one.stop();
    EXPECT_NE(missing.find("the device is missing"), std::string::npos);
    EXPECT_NE(missing.find("library.destroy_device() END"), std::string::npos);
    EXPECT_EQ(library::instance().get_device_position(unknown), -1);
    EXPECT_NE(library::instance().find_device(second), nullptr);
    library::instance().destroy_device(&second);
}

// A destroy on one thread while another thread is inside a call must not free the device under it.
TEST(LibraryThreaded, DeviceOutlivesItsHandleWhileACallHoldsIt) {
    fixture::init_logging();
    void* handle = create_one();
    std::shared_ptr<device> in_call = library::instance().find_device(handle);
    ASSERT_TRUE(in_call);
    std::thread destroyer([&] { library::instance().destroy_device(&handle); });
    destroyer.join();
    EXPECT_EQ(library::instance().find_device(handle), nullptr);
    // The call that still holds the device can finish its work.
    EXPECT_EQ(in_call->do_command(cmd::get_driver_version), 0);
    in_call.reset();
}
