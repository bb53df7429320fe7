// Parameter maps: kinds, codes, log descriptions, secrets and paths placed under the root folder.

#include "support/driver_fixture.h"

using fixture::driver_test;

class ParamsTest : public driver_test {};

TEST_F(ParamsTest, GettersAnswerByKindAndLeaveOutputUntouchedOnFailure) {
    dev->set_int_param(param::Port, dev->output_params_, 5001);
    std::wstring text = L"unchanged";
    mark_log();
    EXPECT_EQ(dev->get_string_param(param::Port, dev->output_params_, text), -8);
    EXPECT_EQ(text, L"unchanged");
    EXPECT_NE(log_since_mark().find("get string param \"(2) Port\": wrong type! As int in driver"), std::string::npos);

    byte_buffer bytes = fixture::bytes_of({1, 2});
    EXPECT_EQ(dev->get_bytes_array_param(777, dev->output_params_, bytes), -7);
    EXPECT_EQ(bytes, fixture::bytes_of({1, 2}));

    int value = 0;
    EXPECT_EQ(dev->get_int_param(param::Port, dev->output_params_, value), 0);
    EXPECT_EQ(value, 5001);
}

TEST_F(ParamsTest, StoringUnderAKeyReplacesAnyKind) {
    dev->set_bytes_array_param(10, dev->input_params_, fixture::bytes_of({1}));
    dev->set_string_param(10, dev->input_params_, L"text");
    EXPECT_EQ(dev->checkParamDataType(10, dev->input_params_), DataType::String);
    EXPECT_THROW(dev->checkParamDataType(11, dev->input_params_), std::out_of_range);
}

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

TEST_F(ParamsTest, PasswordsNeverReachTheLogInTheClear) {
    mark_log();
    set_str(param::AdminPassword, "s3cr");
    set_int(param::NewPassword, 4321);
    dev->set_bytes_array_param(param::NewPassword, dev->output_params_, fixture::bytes_of("9876"));
    std::wstring w;
    dev->get_string_param(param::AdminPassword, dev->input_params_, w);
    const std::string log = log_since_mark();
    for (const char* secret : {"s3cr", "4321", "9876", "39 38 37 36"}) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    EXPECT_NE(log.find("AdminPassword\": ********"), std::string::npos);
}

TEST_F(ParamsTest, LongByteArrayIsStoredWholeButLoggedShort) {
    byte_buffer big(300, std::byte{0x41});
    mark_log();
    set_bytes(50, big);
    byte_buffer back;
    EXPECT_EQ(dev->get_bytes_array_param(50, dev->input_params_, back, false), 0);
    EXPECT_EQ(back.size(), 300u);
    const std::string log = log_since_mark();
    const auto line = log.substr(0, log.find('\n'));
    std::size_t dumped = 0;
    for (std::size_t at = 0; (at = line.find("41 ", at)) != std::string::npos; at += 3) ++dumped;
    EXPECT_EQ(dumped, 100u);
}

TEST_F(ParamsTest, RelativePathsArePlacedUnderTheRootFolder) {
    dev->root_folder_ = fixture::bytes_of("/home/u/app");
    struct row { std::string given; const char* stored; };
    const row rows[] = {
        {"./data", "/home/u/app/data"},
        {"../../x", "/home/u/app/x"},
        {"/abs/dir", "/abs/dir"},
        {".cfg", "/home/u/app/cfg"},
        {"", "/home/u/app/"},
        {std::string("a\0b", 3), "/home/u/app/ab"},  // zero bytes are left out
    };
    for (ParamType p : {param::FolderPath, param::FilePath, param::FolderForSaveFile}) {
        for (const auto& r : rows) {
            dev->set_bytes_array_param(p, dev->input_params_, fixture::bytes_of(r.given), false);
            byte_buffer stored;
            ASSERT_EQ(dev->get_bytes_array_param(p, dev->input_params_, stored, false), 0);
            EXPECT_EQ(device_utils::parse_string_from_byte_array(stored), r.stored) << p << " " << r.given;
        }
    }
    // Other parameters keep their bytes as given.
    set_bytes(param::DriverRootFolder, fixture::bytes_of("./rel"));
    byte_buffer kept;
    dev->get_bytes_array_param(param::DriverRootFolder, dev->input_params_, kept, false);
    EXPECT_EQ(kept, fixture::bytes_of("./rel"));
}

TEST_F(ParamsTest, PresenceChecksSkipReservedSlotsAndNameTheMissingNumber) {
    set_int(51, 1);
    mark_log();
    EXPECT_FALSE(dev->parameters_validation({51, param::ReservedSlot, 52}, dev->input_params_));
    EXPECT_NE(log_since_mark().find("The '52' parameter is missing"), std::string::npos);
    EXPECT_TRUE(dev->parameters_validation({51, param::ReservedSlot}, dev->input_params_));
    EXPECT_TRUE(dev->parameters_validation(std::vector<ParamType>{}, dev->input_params_));
}

TEST_F(ParamsTest, CheckedInputReadsCompareAsUnsigned) {
    struct row { int value; std::uint32_t min, max; int code; };
    const row rows[] = {{5, 1, 9, 0}, {0, 1, 9, -104}, {10, 1, 9, -104}, {-1, 0, 0xFFFFFFFE, -104}, {-1, 0, 0xFFFFFFFF, 0}};
    for (const auto& r : rows) {
        set_int(param::Tare, r.value);
        std::uint32_t out = 0;
        EXPECT_EQ(dev->input_uint(param::Tare, r.min, r.max, out), r.code) << r.value;
    }
    std::uint32_t out = 0;
    EXPECT_EQ(dev->input_uint(param::Price, 0, 1, out), -7);
    set_str(param::Price, "1");
    EXPECT_EQ(dev->optional_input_uint(param::Price, 0, 1, 7, out), -8);
    EXPECT_EQ(dev->optional_input_uint(param::GroupCode, 0, 1, 65535, out), 0);
    EXPECT_EQ(out, 65535u);
}
