// Barcode prefixes and structures against the emulator, and the mask table.

#include <cstring>
#include <string>
#include <vector>

#include "labels/barcode_masks.h"
#include "products/products_support.h"
#include "support/input_table.h"

using fixture::bytes_of;
using fixture::transport;

namespace {

using emu::bytes;

const bytes op_get_type = {0x72}, op_set_type = {0x73}, op_get_structure = {0x74}, op_set_structure = {0x75};
const bytes op_get_prefixes = {0x76}, op_set_prefix = {0x77}, op_get_defaults = {0xFF, 0x27}, op_set_defaults = {0xFF, 0x28};

class BarcodeTest : public products_test::products_fixture {};

// The lookup finds every row and nothing else; each mask is a whole EAN-13 layout.
TEST(BarcodeMasks, LookupFindsEveryRowAndMasksAreEan13Layouts) {
    for (const auto& row : labels::barcode_masks) {
        SCOPED_TRACE(row.format);
        EXPECT_EQ(labels::barcode_mask(row.format), row.mask);
        const std::string mask = row.mask;
        if (row.format == 0 || mask == "STATIC") continue;
        EXPECT_EQ(mask.size(), 13u);
        EXPECT_EQ(mask.back(), 'C');
        EXPECT_EQ(mask.find_first_not_of("PNQ"), mask.size() - 1);
        EXPECT_NE(mask.find('N'), std::string::npos);
        EXPECT_NE(mask.find('Q'), std::string::npos);
    }
    EXPECT_STREQ(labels::barcode_mask(0), "") << "no structure";
    for (int other : {1, 5, -1, 256}) EXPECT_EQ(labels::barcode_mask(other), nullptr) << other;
}

// Each setter with its inputs: the code it gives and the data that reach the scale (none when refused).
TEST_F(BarcodeTest, SettersSendTheirBytesOrRefuseBeforeSending) {
    // A single scale on the fixture's default transport, so none of these commands runs in group
    // mode.
    start_scales(1);
    using namespace fixture;
    // One row of the table below: the inputs applied before the command, the code expected back,
    // the opcode whose frames are checked, and the payload expected only when the code is 0.
    struct setter_case {
        const char* name;
        int command;
        inputs in;
        int code;
        bytes opcode;
        bytes sent;
    };
    std::vector<setter_case> cases;
    // Command 38 is paired with the set-structure opcode here, and each accepted format goes out
    // as a single byte holding its value.
    for (int v : {6, 7, 8, 9, 15})
        cases.push_back({"structure sent", 38, {int_in(param::BCFormat, v)}, 0, op_set_structure, {static_cast<std::uint8_t>(v)}});
    // 262 is 256 + 6, whose low byte is the accepted 6, so a value narrowed to a byte before the
    // range check would slip through; the test expects -104 and no frame for it.
    for (int v : {5, 10, 14, 16, 0, 255, -1, 256 + 6})
        cases.push_back({"structure refused", 38, {int_in(param::BCFormat, v)}, -104, op_set_structure, {}});
    // Prefix payloads are two bytes, which prefix then its value: piece goods 99 gives {0x01,
    // 0x63}. Default structures go out as a little-endian u16 count and the bytes: three bytes
    // give {0x03, 0x00, ...}, none give {0x00, 0x00}. A text input where a number is read gives
    // -8, an absent structure gives -104, and other absent inputs give -7.
    const std::vector<setter_case> rows = {
        {"structure absent", cmd::set_barcode_structure, {}, -104, op_set_structure, {}},
        {"structure as text", cmd::set_barcode_structure, {str_in(param::BCFormat, "7")}, -8, op_set_structure, {}},
        {"prefix type 3", cmd::set_prefix_barcode_type, {int_in(param::PrefixBCType, 3)}, 0, op_set_type, {3}},
        {"prefix type 0", cmd::set_prefix_barcode_type, {int_in(param::PrefixBCType, 0)}, 0, op_set_type, {0}},
        {"prefix type 4", cmd::set_prefix_barcode_type, {int_in(param::PrefixBCType, 4)}, -104, op_set_type, {}},
        {"prefix type -1", cmd::set_prefix_barcode_type, {int_in(param::PrefixBCType, -1)}, -104, op_set_type, {}},
        {"prefix type absent", cmd::set_prefix_barcode_type, {}, -7, op_set_type, {}},
        {"piece prefix 99", cmd::set_param_prefix_barcode, {int_in(param::PrefixBC, 1), int_in(param::PrefixBCPieceGoods, 99)}, 0, op_set_prefix, {0x01, 0x63}},
        // The prefixes not selected are not read.
        {"total prefix", 40,
         {int_in(param::PrefixBC, 2), int_in(param::PrefixBCTotalLabel, 5), int_in(param::PrefixBCWeightGoods, 500)}, 0,
         op_set_prefix, {0x02, 0x05}},
        {"selected prefix missing", cmd::set_param_prefix_barcode, {int_in(param::PrefixBC, 1), int_in(param::PrefixBCWeightGoods, 20)}, -7, op_set_prefix, {}},
        {"weight prefix 100", cmd::set_param_prefix_barcode, {int_in(param::PrefixBC, 0), int_in(param::PrefixBCWeightGoods, 100)}, -104, op_set_prefix, {}},
        {"which prefix 3", cmd::set_param_prefix_barcode, {int_in(param::PrefixBC, 3), int_in(param::PrefixBCWeightGoods, 20)}, -104, op_set_prefix, {}},
        {"which prefix missing", cmd::set_param_prefix_barcode, {int_in(param::PrefixBCWeightGoods, 20)}, -7, op_set_prefix, {}},
        {"defaults empty", cmd::set_default_barcode_scructures, {bytes_in(param::JsonBarcodeStructures, {})}, 0, op_set_defaults, {0x00, 0x00}},
        {"defaults three bytes", cmd::set_default_barcode_scructures, {bytes_in(param::JsonBarcodeStructures, bytes_of({0x7B, 0x00, 0xFF}))}, 0, op_set_defaults,
         {0x03, 0x00, 0x7B, 0x00, 0xFF}},
        {"defaults absent", cmd::set_default_barcode_scructures, {}, -7, op_set_defaults, {}},
        {"defaults as text", cmd::set_default_barcode_scructures, {str_in(param::JsonBarcodeStructures, "x")}, -8, op_set_defaults, {}},
    };
    cases.insert(cases.end(), rows.begin(), rows.end());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Frames are cleared first so data_of sees only the payloads this one command sent.
        scale().clear_frames();
        fixture::apply(*dev, c.in);
        EXPECT_EQ(run(c.command), c.code);
        const auto sent = data_of(c.opcode);
        // A success must leave exactly one frame with the opcode, holding the expected payload.
        // Any error code must leave none, so every refusal above happens before anything is sent.
        if (c.code == 0) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], c.sent);
        } else {
            EXPECT_TRUE(sent.empty());
        }
    }
}

TEST_F(BarcodeTest, LongestDefaultStructuresAreSentAndOneByteMoreIsRefused) {
    // 0xFFFF is the largest length the u16 count can hold, so the count goes out as 0xFF 0xFF and
    // the payload is 2 + 65535 bytes.
    start_scales(1, transport::tcp);
    byte_buffer longest(0xFFFF, std::byte{'s'});
    set_bytes(param::JsonBarcodeStructures, longest);
    ASSERT_EQ(run(cmd::set_default_barcode_scructures), 0);
    const auto sent = data_of(op_set_defaults);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 2u + 0xFFFF);
    EXPECT_EQ(sent[0][0], 0xFF);
    EXPECT_EQ(sent[0][1], 0xFF);

    scale().clear_frames();
    // 65536 bytes cannot be counted in 16 bits. The check uses frames() rather than data_of, so no
    // frame of any opcode may be sent.
    longest.push_back(std::byte{'s'});
    set_bytes(param::JsonBarcodeStructures, longest);
    EXPECT_EQ(run(cmd::set_default_barcode_scructures), -104);
    EXPECT_TRUE(scale().frames().empty());
}

TEST_F(BarcodeTest, GettersReadWhatTheScaleKeeps) {
    // The scale's state is written directly, and each getter's output must reproduce it.
    start_scales(1, transport::udp);
    scale().with_state([](emu::scale_state& s) {
        s.barcodes.structure = 9;
        s.barcodes.prefix_type = 2;
        // The three prefixes come back as weight goods, piece goods and total label, in that
        // order: 27, 0 and 99.
        s.barcodes.prefixes = {{27, 0, 99}};
        // The zero byte and the non-ASCII pair 0xD0 0x9F make the output pass only if it is copied
        // as raw bytes with their length, not as a C string.
        s.barcodes.default_structures = {'{', 0x00, 0xD0, 0x9F, '}'};
    });
    ASSERT_EQ(run(cmd::get_barcode_structure), 0);
    EXPECT_EQ(out_int(param::BCFormat), 9);
    ASSERT_EQ(run(cmd::get_prefix_barcode_type), 0);
    EXPECT_EQ(out_int(param::PrefixBCType), 2);
    ASSERT_EQ(run(cmd::get_params_prefixes_barcode), 0);
    EXPECT_EQ(out_int(param::PrefixBCWeightGoods), 27);
    EXPECT_EQ(out_int(param::PrefixBCPieceGoods), 0);
    EXPECT_EQ(out_int(param::PrefixBCTotalLabel), 99);
    ASSERT_EQ(run(cmd::get_default_barcode_scructures), 0);
    EXPECT_EQ(out_bytes(param::JsonBarcodeStructures), bytes_of({'{', 0x00, 0xD0, 0x9F, '}'}));
    // Every getter's request goes out with an empty payload.
    for (const auto& op : {op_get_structure, op_get_type, op_get_prefixes, op_get_defaults}) {
        const auto sent = data_of(op);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(sent[0].empty());
    }
}

TEST_F(BarcodeTest, WrittenSettingsReadBack) {
    // A kept-open connection is opened explicitly. Each value written is then read back, so a
    // setter's bytes must be what the scale stores and the getter parses.
    start_scales(1, transport::kept_open);
    ASSERT_EQ(connect(), 0);
    set_int(param::BCFormat, 15);
    ASSERT_EQ(run(cmd::set_barcode_structure), 0);
    set_int(param::PrefixBC, 0);
    set_int(param::PrefixBCWeightGoods, 42);
    ASSERT_EQ(run(cmd::set_param_prefix_barcode), 0);
    set_bytes(param::JsonBarcodeStructures, bytes_of("[{\"id\":1}]"));
    ASSERT_EQ(run(cmd::set_default_barcode_scructures), 0);

    ASSERT_EQ(run(cmd::get_barcode_structure), 0);
    EXPECT_EQ(out_int(param::BCFormat), 15);
    ASSERT_EQ(run(cmd::get_params_prefixes_barcode), 0);
    EXPECT_EQ(out_int(param::PrefixBCWeightGoods), 42);
    ASSERT_EQ(run(cmd::get_default_barcode_scructures), 0);
    EXPECT_EQ(out_bytes(param::JsonBarcodeStructures), bytes_of("[{\"id\":1}]"));
}

// A reply too short for what a getter reads writes nothing.
TEST_F(BarcodeTest, ShortRepliesGive101AndNoOutput) {
    start_scales(1);
    // Four stored bytes give a full reply of a 2-byte count plus 4 bytes, which the defaults cases
    // below cut short.
    scale().with_state([](emu::scale_state& s) { s.barcodes.default_structures = {1, 2, 3, 4}; });
    const struct {
        int command;
        bytes opcode;
        int kept;  // payload bytes the scale keeps
    } cases[] = {
        {cmd::get_barcode_structure, op_get_structure, 0}, {cmd::get_prefix_barcode_type, op_get_type, 0},     {cmd::get_params_prefixes_barcode, op_get_prefixes, 2},
        {cmd::get_default_barcode_scructures, op_get_defaults, 1},  {cmd::get_default_barcode_scructures, op_get_defaults, 5},  // the count says 4, only 3 follow
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Each reply is cut to `kept` payload bytes. Structure and type keep none, prefixes keep 2
        // of their 3, and defaults keep 1, less than the count itself.
        scale().set_fault(c.opcode, {emu::fault_kind::truncate_payload, c.kept, 1});
        EXPECT_EQ(run(c.command), -101);
        // A short reply must leave no output at all, not even a partial one.
        EXPECT_EQ(outputs(), 0u);
    }
}

TEST_F(BarcodeTest, ScaleRefusalIsLoggedAndReturned) {
    start_scales(1);
    const struct {
        int command;
        bytes opcode;
        const char* line;
    } cases[] = {
        {cmd::get_barcode_structure, op_get_structure, "get_barcode_structure 124"},
        {cmd::get_prefix_barcode_type, op_get_type, "get_prefix_barcode_type 124"},
        {cmd::get_params_prefixes_barcode, op_get_prefixes, "get_params_prefixes_barcode 124"},
        {cmd::get_default_barcode_scructures, op_get_defaults, "get_default_barcode_scructures 124"},
        {cmd::set_barcode_structure, op_set_structure, "set_barcode_structure 124"},
        {cmd::set_prefix_barcode_type, op_set_type, "set_prefix_barcode_type 124"},
        {cmd::set_param_prefix_barcode, op_set_prefix, "set_param_prefix_barcode 124"},
        {cmd::set_default_barcode_scructures, op_set_defaults, "set_default_barcode_scructures 124"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Every input is set to an accepted value so each setter passes its own checks and reaches
        // the scale, where the injected status 124 is returned.
        set_int(param::BCFormat, 7);
        set_int(param::PrefixBCType, 1);
        set_int(param::PrefixBC, 0);
        set_int(param::PrefixBCWeightGoods, 1);
        set_bytes(param::JsonBarcodeStructures, bytes_of("x"));
        scale().set_fault(c.opcode, {emu::fault_kind::status, 124, 1});
        mark_log();
        EXPECT_EQ(run(c.command), 124);
        EXPECT_EQ(outputs(), 0u);
        // A status from the scale is both returned and logged as the command's name followed by
        // the code.
        EXPECT_NE(log_since_mark().find(c.line), std::string::npos);
    }
}

TEST_F(BarcodeTest, ParameterErrorsLogNoFailureLine) {
    start_scales(1);
    // 5 is outside the accepted structures, so the command fails on its parameter before any
    // exchange with the scale.
    set_int(param::BCFormat, 5);
    mark_log();
    EXPECT_EQ(run(cmd::set_barcode_structure), -104);
    EXPECT_NE(log_since_mark().find("'set_barcode_structure' start"), std::string::npos);
    // Unlike a scale refusal, a parameter error logs the start line but no "name code" failure
    // line.
    EXPECT_EQ(log_since_mark().find("set_barcode_structure -104"), std::string::npos);
}

TEST_F(BarcodeTest, GettersAreRefusedInGroupModeSettersAreNot) {
    // Two scales put the device in group mode. The raw commands 35, 37, 39 and 65 are each
    // expected to give -110 there.
    start_scales(2);
    for (int command : {35, 37, 39, 65}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(run(command), -110);
    }
    set_int(param::BCFormat, 8);
    ASSERT_EQ(run(cmd::set_barcode_structure), 0);
    // A setter goes to every scale of the group, so each emulated scale must hold 8 afterwards.
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(scale(i).with_state([](emu::scale_state& s) { return s.barcodes.structure; }), 8);
}

}  // namespace
