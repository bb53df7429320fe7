// Calls on one handle from several threads while commands run on it, and the process locale changed
// from several threads: nothing may crash, corrupt a map or race (this suite also runs under
// ThreadSanitizer).

#include <atomic>
#include <thread>
#include <vector>

#include "core/command_ids.h"
#include "support/driver_fixture.h"

using fixture::driver_test;

class ConcurrencyThreaded : public driver_test {};

TEST_F(ConcurrencyThreaded, GettersSettersAndResultsWhileCommandsRun) {
    start_scales(2);
    std::atomic<bool> done{false};
    std::atomic<int> commands{0};
    // A single runner issues 150 commands that alternate between serial number and driver version,
    // while the callers below work on the same handle. Besides 0, the result -2 is tolerated.
    std::thread runner([&] {
        for (int i = 0; i < 150; ++i) {
            set_int(param::PLUNumber, 1);
            const int r = dev->do_command(i % 2 ? cmd::get_serial_number : cmd::get_driver_version);
            EXPECT_TRUE(r == 0 || r == -2) << r;
            ++commands;
        }
        done = true;
    });
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t) {
        callers.emplace_back([&, t] {
            // Callers loop until the runner sets done, so their setters, getters and result reads
            // overlap every command.
            while (!done) {
                dev->set_int_param(param::Tare, t, false);
                dev->set_string_param(param::ShopName, L"shop", false);
                dev->set_bytes_array_param(param::LineData, byte_buffer(64, std::byte{1}), false);
                int n = 0;
                std::wstring text;
                byte_buffer bytes;
                std::string any;
                dev->get_int_param(param::Tare, n, false);
                dev->get_string_param(param::SerialNumber, text, false);
                dev->get_bytes_array_param(param::LineData, bytes, false);
                dev->get_param_as_text(param::DriverVersion, any);
                // Each address key of the result list must be nonempty even while a command is
                // rewriting the list.
                for (const auto& [address, code] : dev->command_results()) EXPECT_FALSE(address.empty()) << code;
            }
        });
    }
    runner.join();
    for (auto& c : callers) c.join();
    // Every one of the 150 iterations completed.
    EXPECT_EQ(commands.load(), 150);
    // Afterwards the handle still runs a command normally.
    EXPECT_EQ(run(cmd::get_serial_number), 0);
}

TEST_F(ConcurrencyThreaded, DevicesAndLocaleChangesOnManyThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Four threads each build 20 devices and change the process locale, to "C" (0) and to a
        // name the system refuses (-1000), so the changes contend with one another.
        threads.emplace_back([] {
            for (int i = 0; i < 20; ++i) {
                device d;
                EXPECT_EQ(d.change_locale(L"C"), 0);
                EXPECT_EQ(d.change_locale(L"no_SUCH.locale"), -1000);
            }
        });
    }
    for (auto& t : threads) t.join();
}
