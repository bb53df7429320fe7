// The dispatcher: refusals, which maps survive which path, the log frame and the stop command.

#include <chrono>
#include <future>
#include <thread>

#include "core/command_table.h"
#include "support/driver_fixture.h"

using fixture::driver_test;

class DispatchTest : public driver_test {};

// Every number of the list; Java's run from 0 to the highest, internal ones down to the lowest.
constexpr CommandType listed_numbers[] = {
#define PL_COMMAND(number, name) number,
#include "core/commands.def"
#undef PL_COMMAND
};
constexpr CommandType listed_end(bool highest) {
    CommandType end = listed_numbers[0];
    for (CommandType n : listed_numbers)
        if (highest ? n > end : n < end) end = n;
    return end;
}
constexpr CommandType highest_number = listed_end(true);
constexpr CommandType lowest_number = listed_end(false);

TEST(CommandTable, EveryJavaNumberIsAcceptedAndTwoByteOpcodesStartWithFF) {
    for (const command_row* row : all_commands()) {
        if (row->code.size == 2) {
            EXPECT_EQ(row->code.bytes[0], 0xFF) << row->number;
        }
    }
    for (CommandType n = 0; n <= highest_number; ++n) {
        ASSERT_NE(find_command(n), nullptr) << n;
        EXPECT_NE(find_command(n)->mode, group::not_listed) << n;
    }
    EXPECT_EQ(find_command(highest_number + 1), nullptr);
    EXPECT_EQ(find_command(lowest_number - 1), nullptr);
}

TEST_F(DispatchTest, UnknownNumberAnswers120AndKeepsTheInput) {
    set_int(param::Tare, 5);
    mark_log();
    EXPECT_EQ(run(500), 120);
    EXPECT_EQ(run(lowest_number - 1), 120);
    EXPECT_EQ(run(cmd::file_send_0), 120);  // an internal request that Java may not run
    EXPECT_TRUE(dev_access::inputs(*dev).count(param::Tare));
    const std::string log = log_since_mark();
    const std::string frame(107, '-');
    EXPECT_NE(log.find(frame + "\n"), std::string::npos);
    EXPECT_NE(log.find("do_command 500"), std::string::npos);
    EXPECT_NE(log.find("command not found in broadcast_validation_"), std::string::npos);
    EXPECT_EQ(log.find("Result code for command 500"), std::string::npos);
}

TEST_F(DispatchTest, AcceptedNumberWithoutHandlerAnswers120AndClearsTheInput) {
    set_int(param::Tare, 5);
    EXPECT_EQ(run(cmd::file_send_14), 120);
    EXPECT_TRUE(dev_access::inputs(*dev).empty());
}

TEST_F(DispatchTest, InputSurvivesOnlyTheCollectingCommands) {
    struct row { CommandType command; bool kept; };
    const row rows[] = {{cmd::get_db_schema_version, true}, {cmd::get_result_list, true}, {cmd::change_driver_root_folder, true}, {cmd::get_driver_version, false}, {cmd::clear_ip_list, false}, {cmd::get_error_description, false}};
    for (const auto& r : rows) {
        set_int(param::ErrorCode, 0);
        run(r.command);
        EXPECT_EQ(dev_access::inputs(*dev).count(param::ErrorCode) == 1, r.kept) << r.command;
        dev_access::inputs(*dev).clear();
    }
}

TEST_F(DispatchTest, GroupModeRefusesSingleScaleCommandsAndKeepsTheInput) {
    start_scales(2);
    set_int(param::Tare, 5);
    EXPECT_EQ(run(cmd::query_state_scale), -110);   // state record: one scale only
    EXPECT_EQ(run(cmd::get_available_fonts), -110);
    EXPECT_TRUE(dev_access::inputs(*dev).count(param::Tare));
    for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(emulator->at(i).frames().empty());
}

// A refused command still clears the outputs of the one before it: they can no longer be read.
TEST_F(DispatchTest, RefusedCommandsClearThePreviousOutputs) {
    start_scales(2);
    for (CommandType refused : {CommandType{500}, cmd::query_state_scale}) {
        ASSERT_EQ(run(cmd::get_driver_version), 0);
        ASSERT_TRUE(has_output(param::DriverVersion));
        EXPECT_NE(run(refused), 0) << refused;
        std::wstring text;
        EXPECT_EQ(dev->get_string_param(param::DriverVersion, text, false), -7) << refused;
    }
}

TEST_F(DispatchTest, ResultListSurvivesForCommands81And82Only) {
    start_scales(1);
    ASSERT_EQ(run(cmd::connect), 0);
    EXPECT_EQ(dev->command_results().size(), 1u);
    set_int(param::ErrorCode, 0);
    EXPECT_EQ(run(cmd::get_error_description), 0);
    EXPECT_EQ(dev->command_results().size(), 1u);
    EXPECT_EQ(run(cmd::get_result_list), 0);
    EXPECT_EQ(run(cmd::get_result_list), 0);
    EXPECT_EQ(dev->command_results().size(), 1u);
    EXPECT_EQ(run(cmd::get_driver_version), 0);
    EXPECT_TRUE(dev->command_results().empty());
}

TEST_F(DispatchTest, StopWhenIdleTakesTheOrdinaryPath) {
    set_int(param::Tare, 5);
    dev_access::set_int(*dev, param::Tare, dev_access::outputs(*dev), 1);
    EXPECT_EQ(run(cmd::stop_command), 0);
    EXPECT_TRUE(dev_access::inputs(*dev).empty());
    EXPECT_TRUE(dev_access::outputs(*dev).empty());
    EXPECT_FALSE(dev_access::busy(*dev).load());
}

// A second thread stops a command whose scale answers late: the stopped command ends with -9 for
// every scale, a command started meanwhile is refused with -2, and the device is usable afterwards.
class DispatchThreaded : public driver_test {};

TEST_F(DispatchThreaded, StopFromSecondThreadEndsTheRunningCommandWithMinus9) {
    start_scales(2);
    emulator->at(0).set_fault({0xAE}, {emu::fault_kind::delay, 600, 1});
    const auto started = std::chrono::steady_clock::now();
    auto running = std::async(std::launch::async, [&] { return run(cmd::get_serial_number); });
    // Wait until the request has reached the slow scale: the command is then surely in its exchange.
    ASSERT_TRUE(fixture::wait_until([&] { return !emulator->at(0).frames().empty(); }));
    ASSERT_TRUE(dev_access::busy(*dev).load());
    EXPECT_EQ(dev->do_command(cmd::get_driver_version), -2);
    EXPECT_EQ(dev->do_command(cmd::stop_command), 0);
    EXPECT_EQ(dev->do_command(cmd::get_driver_version), -2);  // still busy: the stopped command has not returned yet
    ASSERT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(running.get(), -9);
    // The stop does not cut the request short: the command ended with the slow scale's reply.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(600));
    for (const auto& [address, code] : dev->command_results()) EXPECT_EQ(code, -9) << address;
    EXPECT_EQ(run(cmd::get_serial_number), 0);  // the stop does not outlive the command it stopped
}

// Connect is decided by its protocol-version request alone: stopped during the serial-number request
// after it, it answers 0 and keeps the list, but the stop leaves no serial number to read.
TEST_F(DispatchThreaded, ConnectStoppedDuringItsSerialNumberRequestKeepsTheListWithoutASerialNumber) {
    for (const int scales : {1, 2}) {
        SCOPED_TRACE(std::to_string(scales) + " scales");
        run(cmd::clear_ip_list);
        start_scales(scales);
        for (int i = 0; i < scales; ++i) emulator->at(i).set_fault({0xAE}, {emu::fault_kind::delay, 600, 1});
        auto running = std::async(std::launch::async, [&] { return dev->do_command(cmd::connect); });
        ASSERT_TRUE(fixture::wait_until([&] {
            for (const auto& f : emulator->at(0).frames())
                if (f.opcode == emu::bytes{0xAE}) return true;
            return false;
        }));
        EXPECT_EQ(dev->do_command(cmd::stop_command), 0);
        ASSERT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(running.get(), 0);
        EXPECT_EQ(dev_access::scales(*dev).size(), static_cast<std::size_t>(scales));
        const auto results = dev->command_results();
        EXPECT_EQ(results.size(), static_cast<std::size_t>(scales));
        for (const auto& [address, code] : results) EXPECT_EQ(code, -9) << address;
        std::wstring serial;
        EXPECT_EQ(dev->get_string_param(param::SerialNumber, serial, false), -7);
    }
}

TEST_F(DispatchThreaded, TwoCommandsStartedTogetherOneIsRefused) {
    start_scales(1);
    emulator->at(0).set_fault({0xAE}, {emu::fault_kind::delay, 300, 1});
    auto first = std::async(std::launch::async, [&] { return dev->do_command(cmd::get_serial_number); });
    ASSERT_TRUE(fixture::wait_until([&] { return dev_access::busy(*dev).load(); }));
    EXPECT_EQ(dev->do_command(cmd::beep), -2);
    EXPECT_EQ(first.get(), 0);
}

// A command refused as busy touches neither map, but the running one clears the inputs when it ends,
// those set meanwhile too: a retry must set them again.
TEST_F(DispatchThreaded, InputsSetWhileAnotherCommandRunsAreClearedWhenItEnds) {
    start_scales(1);
    emulator->at(0).set_fault({0xAE}, {emu::fault_kind::delay, 300, 1});
    auto first = std::async(std::launch::async, [&] { return dev->do_command(cmd::get_serial_number); });
    ASSERT_TRUE(fixture::wait_until([&] { return !emulator->at(0).frames().empty(); }));
    set_int(param::Tare, 5);
    EXPECT_EQ(dev->do_command(cmd::set_tare), -2);
    // Under the store's lock: the running command may be clearing the inputs this very moment.
    EXPECT_TRUE(dev_access::in_map(*dev, param::Tare, dev_access::inputs(*dev), DataType::Int, false));
    ASSERT_EQ(first.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(first.get(), 0);
    EXPECT_TRUE(dev_access::inputs(*dev).empty());
    EXPECT_TRUE(has_output(param::SerialNumber));
}
