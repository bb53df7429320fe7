// The stop command ends a picture load between packs instead of letting the remaining packs run out.

#include <chrono>
#include <future>
#include <thread>

#include "labels/labels_fixture.h"

class LabelPicturesThreaded : public labels_fixture::test {};

TEST_F(LabelPicturesThreaded, StopEndsTheLoadBetweenPacks) {
    open_scales(1);
    emulator->at(0).set_fault({0xC0}, {emu::fault_kind::delay, 20, -1});
    set_bytes(param::LineData, byte_buffer(25500, std::byte{0x55}));
    set_int(param::PictureWidth, 1);
    set_int(param::PictureHeight, 1);
    set_int(param::PictureNumber, 0);
    auto running = std::async(std::launch::async, [&] { return run(cmd::load_line_data); });
    ASSERT_TRUE(fixture::wait_until([&] { return emulator->at(0).frames().size() >= 3; }));
    mark_log();
    EXPECT_EQ(dev->do_command(cmd::stop_command), 0);
    ASSERT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(running.get(), -9);
    EXPECT_LT(emulator->at(0).frames().size(), 255u);
    // No pack is even offered to the scale after the stop.
    EXPECT_FALSE(labels_fixture::contains(log_since_mark(), "not send, because last request"));
}
