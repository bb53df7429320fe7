// Every command that talks to a scale against every way a scale can answer badly, on a kept-open
// connection: the command fails (a duplicated reply aside, whose first copy is good), writes no
// output, waits no longer than the time-out and a second, and the next good commands on the handle
// get their own replies. One test process per case, so the time-outs run side by side.

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "support/command_inputs.h"
#include "support/driver_fixture.h"

using fixture::transport;

namespace {

struct spoil {
    const char* name;
    emu::fault f;
};

// Delays and silences outlast the one-second time-out the fixture sets.
const std::vector<spoil>& spoils() {
    static const std::vector<spoil> list = {
        {"silence", {emu::fault_kind::silence, 0, 1}},
        {"late", {emu::fault_kind::delay, 1500, 1}},
        {"short_payload", {emu::fault_kind::truncate_payload, 0, 1}},
        {"cut_frame", {emu::fault_kind::short_reply, 3, 1}},
        {"no_stx", {emu::fault_kind::no_stx, 0, 1}},
        {"wrong_len", {emu::fault_kind::wrong_len, 0, 1}},
        {"wrong_opcode", {emu::fault_kind::wrong_opcode, 0, 1}},
        {"huge_size", {emu::fault_kind::huge_length, 0, 1}},
        {"negative_size", {emu::fault_kind::negative_length, 0, 1}},
        {"zero_size", {emu::fault_kind::zero_size, 0, 1}},
        {"close_mid_reply", {emu::fault_kind::close_mid_reply, 0, 1}},
        {"duplicate", {emu::fault_kind::duplicate, 0, 1}},
    };
    return list;
}

// Replies that no length can make short: the text runs to the end of the frame, or the command reads
// only the status and takes its data from a later request.
const std::map<CommandType, const char*>& whole_at_any_length() {
    static const std::map<CommandType, const char*> list = {
        {cmd::get_serial_number, "the serial number is the rest of the frame"},
        {cmd::get_user_text, "the line is the rest of the frame"},
        {cmd::get_name_shop, "the line is the rest of the frame"},
        {cmd::get_message_data, "the line is the rest of the frame"},
        {cmd::start_prediction, "only the status is read; the status poll carries the data"},
        {cmd::vistrel_factory_reset, "only the status is read; the status poll carries the data"},
    };
    return list;
}

struct matrix_case {
    const command_row* row;
    const spoil* how;
};

std::vector<matrix_case> cases() {
    std::vector<matrix_case> out;
    for (const command_row* row : fixture::commands_that_talk())
        for (const spoil& s : spoils()) out.push_back({row, &s});
    return out;
}

void PrintTo(const matrix_case& c, std::ostream* os) { *os << command_name(c.row->number) << " " << c.how->name; }

std::string case_name(const ::testing::TestParamInfo<matrix_case>& info) {
    return std::string(command_name(info.param.row->number)) + "_" + info.param.how->name;
}

emu::bytes opcode_bytes(const opcode& op) { return emu::bytes(op.bytes, op.bytes + op.size); }

class FaultMatrix : public fixture::driver_test, public ::testing::WithParamInterface<matrix_case> {
protected:
    int run_with_inputs() {
        fixture::apply(*dev, fixture::setup_of(row().number).in);
        return run(row().number);
    }
    void run_before() {
        const auto in = fixture::command_inputs().find(row().number);
        if (in == fixture::command_inputs().end()) return;
        if (in->second.scale) sc().with_state(in->second.scale);
        for (const auto& [number, list] : in->second.before) {
            fixture::apply(*dev, list);
            ASSERT_EQ(run(number), 0) << "setting up with command " << number;
        }
    }
    const command_row& row() const { return *GetParam().row; }
    emu::scale& sc() { return emulator->at(0); }
    std::size_t requests_with_opcode() {
        std::size_t n = 0;
        for (const auto& f : sc().frames()) n += f.opcode == opcode_bytes(row().code) ? 1 : 0;
        return n;
    }
    // A command whose reply is what the scale holds now: a reply left behind from before would differ.
    void expect_own_reply(const std::string& serial) {
        sc().with_state([&](emu::scale_state& s) { s.serial = serial; });
        EXPECT_EQ(run(cmd::get_serial_number), 0);
        EXPECT_EQ(out_str(param::SerialNumber), serial);
    }
};

TEST_P(FaultMatrix, FailsCleanlyAndTheHandleGoesOn) {
    open_scales(1, transport::kept_open);
    const spoil& how = *GetParam().how;

    // The inputs make a good request that the scale answers.
    run_before();
    ASSERT_EQ(run_with_inputs(), 0) << "the command's inputs (tests/support/command_inputs.h, else its description) do not make a good request";
    ASSERT_GE(requests_with_opcode(), 1u) << "no request went out under the command's opcode";
    const byte_buffer* good = dev_access::first_reply(*dev);
    if (how.f.kind == emu::fault_kind::truncate_payload) {
        if (good && good->size() <= dev_access::payload_offset(*good)) GTEST_SKIP() << "the reply carries no payload to cut";
        const auto whole = whole_at_any_length().find(row().number);
        if (whole != whole_at_any_length().end()) GTEST_SKIP() << whole->second;
    }

    run_before();  // a deletion needs its item again

    sc().set_fault(opcode_bytes(row().code), how.f);
    mark_log();
    const auto start = std::chrono::steady_clock::now();
    const int code = run_with_inputs();
    const auto took = std::chrono::steady_clock::now() - start;
    sc().clear_faults();
    if (how.f.kind == emu::fault_kind::duplicate) {
        EXPECT_EQ(code, 0) << "the first copy is a good reply";
    } else {
        EXPECT_NE(code, 0);
        // Outputs of exchanges before the spoiled one (another request of the command) may stand.
        const std::string log = log_since_mark();
        const std::size_t spoiled = log.find("send_command() for " + device_utils::hex_dump(fixture::to_buffer(opcode_bytes(row().code))));
        ASSERT_NE(spoiled, std::string::npos);
        for (const char* kind : {"set int param", "set string param", "set bytes array param"})
            EXPECT_EQ(log.find(kind, spoiled), std::string::npos) << "an output was written from a bad reply: " << log.substr(spoiled);
    }
    EXPECT_LT(took, std::chrono::seconds(dev_access::timeout(*dev) + 1));

    run_before();  // the spoiled run did its work at the scale
    EXPECT_EQ(run_with_inputs(), 0) << "the same command again";
    expect_own_reply("SN-after");
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, FaultMatrix, ::testing::ValuesIn(cases()), case_name);

}  // namespace
