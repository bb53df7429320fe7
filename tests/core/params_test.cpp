// Parameter maps: kinds, codes, log descriptions, secrets and paths placed under the root folder.

#include "core/command_context.h"
#include "core/command_ids.h"
#include "support/driver_fixture.h"

using fixture::driver_test;

// Adds nothing to driver_test; the subclass only gives these tests a suite name of their own.
class ParamsTest : public driver_test {};

// An int stored under Port is read with the string getter (-8, with a "wrong type!" line naming
// the kind the driver holds), then the unknown key 777 with the bytes getter (-7). In both
// failures the output argument keeps what the caller put in it, and only the int getter answers 0
// with 5001.
TEST_F(ParamsTest, GettersAnswerByKindAndLeaveOutputUntouchedOnFailure) {
    dev_access::set_int(*dev, param::Port, dev_access::outputs(*dev), 5001);
    std::wstring text = L"unchanged";
    mark_log();
    EXPECT_EQ(dev_access::get_string(*dev, param::Port, dev_access::outputs(*dev), text), -8);
    EXPECT_EQ(text, L"unchanged");
    EXPECT_NE(log_since_mark().find("get string param \"(2) Port\": wrong type! As int in driver"), std::string::npos);

    byte_buffer bytes = fixture::bytes_of({1, 2});
    EXPECT_EQ(dev_access::get_bytes(*dev, 777, dev_access::outputs(*dev), bytes), -7);
    EXPECT_EQ(bytes, fixture::bytes_of({1, 2}));

    int value = 0;
    EXPECT_EQ(dev_access::get_int(*dev, param::Port, dev_access::outputs(*dev), value), 0);
    EXPECT_EQ(value, 5001);
}

// Key 10 first holds bytes, then a string is set over it: the string setter replaces the entry
// instead of refusing the other kind, so the string getter then answers 0.
TEST_F(ParamsTest, StoringUnderAKeyReplacesAnyKind) {
    dev_access::set_bytes(*dev, 10, dev_access::inputs(*dev), fixture::bytes_of({1}));
    dev_access::set_string(*dev, 10, dev_access::inputs(*dev), L"text");
    std::wstring text;
    EXPECT_EQ(dev_access::get_string(*dev, 10, dev_access::inputs(*dev), text), 0);
    EXPECT_EQ(text, L"text");
}

// Each row pairs a number and the kind passed to get_param_info_for_log with the expected text.
// The kind picks the prefix, a number with a name shows it after the bracketed number, and numbers
// without one (342, -3, 1000) show only the bracketed number.
TEST_F(ParamsTest, LogDescriptionUsesFirstNameInByteOrder) {
    struct row { ParamType p; DataType kind; const char* text; };
    const row rows[] = {
        {186, DataType::Int, "int param \"(186) ShelfLife\""},
        {1, DataType::String, "string param \"(1) Ip\""},
        {209, DataType::ByteArray, "bytes array param \"(209) DriverRootFolder\""},
        {342, DataType::Int, "int param \"(342)\""},
        {-3, DataType::ByteArray, "bytes array param \"(-3)\""},
        {1000, DataType::String, "string param \"(1000)\""},
    };
    for (const auto& r : rows) EXPECT_EQ(dev->get_param_info_for_log(r.p, r.kind), r.text);
}

// Each secret goes in by another path: the string setter, the int setter, the bytes setter on the
// outputs map, and a read through the string getter. The fourth checked form is the bytes of
// "9876" as the log's spaced hex dump would show them.
TEST_F(ParamsTest, PasswordsNeverReachTheLogInTheClear) {
    mark_log();
    set_str(param::AdminPassword, "s3cr");
    set_int(param::NewPassword, 4321);
    dev_access::set_bytes(*dev, param::NewPassword, dev_access::outputs(*dev), fixture::bytes_of("9876"));
    std::wstring w;
    dev_access::get_string(*dev, param::AdminPassword, dev_access::inputs(*dev), w);
    // The records' text alone: a header's time stamp and thread id hold any run of digits by chance.
    const std::string log = messages_since_mark();
    for (const char* secret : {"s3cr", "4321", "9876", "39 38 37 36"}) EXPECT_FALSE(fixture::holds_word(log, secret)) << secret;
    // Masked values still name the parameter, with eight asterisks where the value would be.
    EXPECT_NE(log.find("AdminPassword\": ********"), std::string::npos);
    EXPECT_NE(log.find("NewPassword\": ********"), std::string::npos);
}

// Until CHANGE_DRIVER_ROOT_FOLDER succeeds, relative paths go under the working folder the process had
// when the driver object was created: a later change of the working folder moves nothing, and neither
// does a relative root, which the command refuses.
TEST_F(ParamsTest, RootFolderIsTheWorkingFolderAtCreationUntilChanged) {
    namespace fs = std::filesystem;
    // The creation-time folder is taken before moving away. restored is declared after elsewhere,
    // so its destructor runs first: the working folder is set back, even when an ASSERT ends the
    // test early, before the temp folder goes away.
    const fs::path at_creation = fs::current_path();
    platform::temp_dir elsewhere("pl_cwd_");
    struct back_to {
        fs::path folder;
        ~back_to() {
            std::error_code ignored;
            fs::current_path(folder, ignored);
        }
    } restored{at_creation};
    fs::current_path(elsewhere.path());
    set_bytes(param::DriverRootFolder, fixture::bytes_of("relative/dir"));
    // A relative root is refused with -104, so the root stays at the folder captured when the
    // device was made.
    EXPECT_EQ(run(cmd::change_driver_root_folder), -104);

    // The expected path is under at_creation, not under elsewhere, even though elsewhere is now
    // the working folder.
    const std::string expected = (at_creation / fs::u8path("rel/dir")).u8string();
    for (ParamType p : {param::FolderPath, param::FilePath, param::FolderForSaveFile}) {
        ASSERT_EQ(dev_access::set_bytes(*dev, p, dev_access::inputs(*dev), fixture::bytes_of("rel/dir"), false), 0) << p;
        byte_buffer stored;
        ASSERT_EQ(dev_access::get_bytes(*dev, p, dev_access::inputs(*dev), stored, false), 0) << p;
        EXPECT_EQ(device_utils::parse_string_from_byte_array(stored), expected) << p;
    }
}

// 300 bytes of 0x41 go in and the getter gives back all 300. The first log line after the mark
// holds exactly 100 "41 " groups, so the log dumps only the first 100 bytes.
TEST_F(ParamsTest, LongByteArrayIsStoredWholeButLoggedShort) {
    byte_buffer big(300, std::byte{0x41});
    mark_log();
    set_bytes(50, big);
    byte_buffer back;
    EXPECT_EQ(dev_access::get_bytes(*dev, 50, dev_access::inputs(*dev), back, false), 0);
    EXPECT_EQ(back.size(), 300u);
    const std::string log = log_since_mark();
    const auto line = log.substr(0, log.find('\n'));
    std::size_t dumped = 0;
    // Each match steps past its three characters, so no group is counted twice.
    for (std::size_t at = 0; (at = line.find("41 ", at)) != std::string::npos; at += 3) ++dumped;
    EXPECT_EQ(dumped, 100u);
}

// With the root at /home/u/app, the rows show the rules. A path whose ".." steps climb above the
// root after going down is refused (x/../../escaped). Leading ".." steps and a leading "./" or "."
// are dropped (../../x gives /home/u/app/x, .cfg gives cfg). A ".." that stays inside is kept as
// written, absolute paths are unchanged, and an empty path gives the root with a trailing slash.
TEST_F(ParamsTest, RelativePathsArePlacedUnderTheRootFolder) {
    dev_access::root_folder(*dev) = fixture::bytes_of("/home/u/app");
    struct row { std::string given; const char* stored; };  // stored nullptr: refused with -104
    const row rows[] = {
        {"x/../../escaped", nullptr},
        {"./a/../..", nullptr},
        {"a/b/../../../c", nullptr},
        {"a/../b", "/home/u/app/a/../b"},
        {"a/..", "/home/u/app/a/.."},
        {"./data", "/home/u/app/data"},
        {"../../x", "/home/u/app/x"},
        {"/abs/dir", "/abs/dir"},
        {".cfg", "/home/u/app/cfg"},
        {"", "/home/u/app/"},
        {std::string("a\0b", 3), "/home/u/app/ab"},  // zero bytes are left out
    };
    for (ParamType p : {param::FolderPath, param::FilePath, param::FolderForSaveFile}) {
        for (const auto& r : rows) {
            // Erased before each row, so a refused row's check for no entry cannot see the value
            // the previous row stored.
            dev_access::inputs(*dev).erase(p);
            mark_log();
            const int set = dev_access::set_bytes(*dev, p, dev_access::inputs(*dev), fixture::bytes_of(r.given), false);
            byte_buffer stored;
            if (!r.stored) {
                EXPECT_EQ(set, -104) << p << " " << r.given;
                EXPECT_FALSE(dev_access::inputs(*dev).count(p));
                EXPECT_NE(log_since_mark().find(r.given + " climbs above the root folder, refused"), std::string::npos);
                continue;
            }
            EXPECT_EQ(set, 0);
            ASSERT_EQ(dev_access::get_bytes(*dev, p, dev_access::inputs(*dev), stored, false), 0);
            EXPECT_EQ(device_utils::parse_string_from_byte_array(stored), r.stored) << p << " " << r.given;
        }
    }
    // Other parameters keep their bytes as given.
    set_bytes(param::DriverRootFolder, fixture::bytes_of("./rel"));
    byte_buffer kept;
    dev_access::get_bytes(*dev, param::DriverRootFolder, dev_access::inputs(*dev), kept, false);
    EXPECT_EQ(kept, fixture::bytes_of("./rel"));
}

// Key 51 is set and 52 is not. has_all skips ReservedSlot, so only the missing 52 makes it false
// and is named in the log, and an empty list passes.
TEST_F(ParamsTest, PresenceChecksSkipReservedSlotsAndNameTheMissingNumber) {
    set_int(51, 1);
    mark_log();
    command_context c(*dev, *find_command(cmd::beep));
    EXPECT_FALSE(c.has_all({51, param::ReservedSlot, 52}));
    EXPECT_NE(log_since_mark().find("The '52' parameter is missing"), std::string::npos);
    EXPECT_TRUE(c.has_all({51, param::ReservedSlot}));
    EXPECT_TRUE(c.has_all({}));
}

TEST_F(ParamsTest, CheckedInputReadsCompareAsUnsigned) {
    struct row { int value; std::uint32_t min, max; int code; };
    // Values are compared as unsigned 32-bit numbers. -1 becomes 0xFFFFFFFF, so it is refused
    // against a top of 0xFFFFFFFE and taken against 0xFFFFFFFF. 0 and 10 fall outside 1 to 9.
    const row rows[] = {{5, 1, 9, 0}, {0, 1, 9, -104}, {10, 1, 9, -104}, {-1, 0, 0xFFFFFFFE, -104}, {-1, 0, 0xFFFFFFFF, 0}};
    command_context c(*dev, *find_command(cmd::set_tare));
    for (const auto& r : rows) {
        set_int(param::Tare, r.value);
        std::uint32_t out = 0;
        EXPECT_EQ(c.in_uint(param::Tare, r.min, r.max, out), r.code) << r.value;
    }
    std::uint32_t out = 0;
    // An unset Price answers -7. Set as a string, opt_uint answers -8 instead of using its
    // default. An unset GroupCode makes opt_uint answer 0 and put the default 65535 in out.
    EXPECT_EQ(c.in_uint(param::Price, 0, 1, out), -7);
    set_str(param::Price, "1");
    EXPECT_EQ(c.opt_uint(param::Price, 0, 1, 7, out), -8);
    EXPECT_EQ(c.opt_uint(param::GroupCode, 0, 1, 65535, out), 0);
    EXPECT_EQ(out, 65535u);
}
