// Result list, code texts, language switch, process locale and version commands.

#include <clocale>
#include <locale>

#include "errors/errors_text.h"
#include "support/driver_fixture.h"

using fixture::driver_test;

class ResultsTest : public driver_test {};

// A fresh device has English texts, no scales listed, no connection kept open and a timeout of 4.
TEST_F(ResultsTest, NewDeviceAnswersInEnglishWithDefaults) {
    EXPECT_EQ(dev->texts()->get_text(0), "Command completed successful.");
    EXPECT_TRUE(dev_access::scales(*dev).empty());
    EXPECT_FALSE(dev_access::kept_open(*dev));
    EXPECT_EQ(dev_access::timeout(*dev), 4);
}

TEST_F(ResultsTest, VersionCommands) {
    EXPECT_EQ(run(cmd::get_driver_version), 0);
    EXPECT_EQ(out_str(param::DriverVersion), "1.3.4527 06.06.25");
    EXPECT_EQ(run(cmd::get_db_schema_version), 0);
    EXPECT_EQ(out_str(param::ScaleDBSchemaVersion), "0.10");
}

// Once "rus" is taken, both the error description and the log's result line are in Russian.
// Localization must match exactly: wrong case, a two-letter code, an empty string and a trailing
// space each give -104. Set as an int it answers -8, and the next run answers -7, so the wrongly
// typed input is gone after the first run. Through all of this the texts stay Russian.
TEST_F(ResultsTest, LanguageSwitchChangesEveryText) {
    set_str(param::Localization, "rus");
    EXPECT_EQ(run(cmd::change_driver_lang), 0);
    set_int(param::ErrorCode, 0);
    EXPECT_EQ(run(cmd::get_error_description), 0);
    EXPECT_EQ(out_bytes(param::ErrorDescription), fixture::bytes_of("Всё прошло успешно."));
    mark_log();
    run(cmd::get_driver_version);
    EXPECT_NE(log_since_mark().find("Result code for command 51 : 0. Всё прошло успешно."), std::string::npos);

    for (const char* bad : {"RUS", "ru", "", "eng "}) {
        set_str(param::Localization, bad);
        EXPECT_EQ(run(cmd::change_driver_lang), -104) << bad;
    }
    set_int(param::Localization, 1);
    EXPECT_EQ(run(cmd::change_driver_lang), -8);
    EXPECT_EQ(run(cmd::change_driver_lang), -7);
    EXPECT_EQ(dev->texts()->get_text(-1), "Нет связи.");
}

// An absent ErrorCode gives -7. Set as a string it gives -8 and writes no description. The int 150
// gives "Unknown error (150)".
TEST_F(ResultsTest, ErrorDescriptionNeedsAnIntCode) {
    EXPECT_EQ(run(cmd::get_error_description), -7);
    set_str(param::ErrorCode, "0");
    EXPECT_EQ(run(cmd::get_error_description), -8);
    EXPECT_FALSE(has_output(param::ErrorDescription));
    set_int(param::ErrorCode, 150);
    EXPECT_EQ(run(cmd::get_error_description), 0);
    EXPECT_EQ(out_bytes(param::ErrorDescription), fixture::bytes_of("Unknown error (150)"));
}

// With no scales the list is empty. Scale 1 is made to answer status 122, so the command answers
// -111, while the list keeps each scale's own code and text as address:code:text; entries in scale
// order. A second read gives the same list, so reading it does not clear it.
TEST_F(ResultsTest, ResultListJoinsEveryScaleInTheTextOrderOfAddresses) {
    EXPECT_EQ(run(cmd::get_result_list), 0);
    EXPECT_TRUE(out_bytes(param::CommandResults).empty());
    start_scales(2);
    emulator->at(1).set_fault({0xAE}, {emu::fault_kind::status, 122, 1});
    EXPECT_EQ(run(cmd::get_serial_number), -111);
    EXPECT_EQ(run(cmd::get_result_list), 0);
    const std::string expected = emulator->at(0).address() + ":0:Command completed successful.;" +
                                 emulator->at(1).address() + ":122:Invalid password.;";
    EXPECT_EQ(device_utils::parse_string_from_byte_array(out_bytes(param::CommandResults)), expected);
    EXPECT_EQ(run(cmd::get_result_list), 0);
    EXPECT_EQ(device_utils::parse_string_from_byte_array(out_bytes(param::CommandResults)), expected);
}

// A scale that goes down fails alone and is named in the list; back on its address, it is served again
// (a kept-open connection it dropped is opened anew).
class ScaleDownTest : public driver_test, public ::testing::WithParamInterface<fixture::transport> {};

// Once scale 1 is stopped, the command answers -111 and the list shows -1 for that scale, while
// scale 0 still beeps once. After the restart, the next beep reaches scale 1.
TEST_P(ScaleDownTest, FailsInTheListAndIsServedWhenBack) {
    open_scales(2, GetParam());
    emulator->stop(1);
    EXPECT_EQ(run(cmd::beep), -111);
    EXPECT_EQ(run(cmd::get_result_list), 0);
    const std::string list = device_utils::parse_string_from_byte_array(out_bytes(param::CommandResults));
    EXPECT_TRUE(fixture::contains(list, emulator->at(0).address() + ":0:")) << list;
    EXPECT_TRUE(fixture::contains(list, emulator->at(1).address() + ":-1:")) << list;
    EXPECT_EQ(emulator->at(0).with_state([](emu::scale_state& s) { return s.beeps; }), 1);

    emulator->restart(1);
    EXPECT_EQ(run(cmd::beep), 0);
    EXPECT_EQ(emulator->at(1).with_state([](emu::scale_state& s) { return s.beeps; }), 1);
}

INSTANTIATE_TEST_SUITE_P(Transports, ScaleDownTest,
                         ::testing::Values(fixture::transport::udp, fixture::transport::tcp, fixture::transport::kept_open),
                         fixture::transport_name);

// An unknown locale answers -1000, logs the error and leaves both the C locale and the global C++
// locale at "C". "C.UTF-8" is taken into the global C++ locale, and constructing a device sets the
// C locale back to "C".
TEST_F(ResultsTest, ChangeLocaleIsAllOrNothing) {
    mark_log();
    EXPECT_EQ(dev->change_locale(L"no_such_locale.utf-99"), -1000);
    EXPECT_NE(log_since_mark().find("change_locale err: "), std::string::npos);
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
    EXPECT_EQ(std::locale().name(), "C");
    EXPECT_EQ(dev->change_locale(L"C.UTF-8"), 0);
    EXPECT_EQ(std::locale().name(), "C.UTF-8");
    // A new device sets the process locale back.
    device another;
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}
