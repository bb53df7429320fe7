// Every command against its description: with its required inputs set to valid values taken from the
// description it succeeds on an emulated scale; without any one of them it fails before sending; and it
// reads, and writes, no parameter its description leaves out.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "core/command_ids.h"
#include "core/command_io.h"
#include "core/param_ids.h"
#include "support/driver_fixture.h"
#include "support/described_inputs.h"
#include "support/input_table.h"
#include "support/platform.h"

namespace fs = std::filesystem;

namespace {

using fixture::inputs;

// What a valid value cannot be read off the description for: a path on this computer, a scale that
// must hold something first, one of several optional keys. `scratch` stands for the test's own folder.
constexpr const char* scratch = "<scratch>";

struct override_row {
    inputs in;                          // added to the derived inputs, replacing any of the same parameter
    std::vector<CommandType> before;    // run first, each with its own derived inputs
    std::function<void(emu::scale_state&)> scale = nullptr;
};

const std::map<CommandType, override_row>& overrides() {
    static const std::map<CommandType, override_row> table = {
        {cmd::add_ip_to_list, {{fixture::str_in(param::Ip, "127.0.0.1"), fixture::str_in(param::Port, "1")}, {cmd::clear_ip_list}}},
        {cmd::change_driver_root_folder, {{fixture::bytes_in(param::DriverRootFolder, fixture::bytes_of(scratch))}, {}}},
        {cmd::send_file, {{fixture::int_in(param::FileType, 10)}, {cmd::add_product_to_json}}},
        {cmd::send_all_files_from_folder, {{fixture::bytes_in(param::FolderPath, fixture::bytes_of(scratch))}, {}}},
        {cmd::get_file, {{fixture::bytes_in(param::FolderForSaveFile, fixture::bytes_of(scratch)), fixture::int_in(param::FileType, 10)}, {}}},
        {cmd::delete_file_or_folder, {{}, {cmd::create_folder}}},
        {cmd::delete_product, {{fixture::int_in(param::ItemCode, 1)}, {}}},
        {cmd::print_product_label, {{fixture::int_in(param::ItemCode, 1)}, {}}},
        {cmd::get_plu_data, {{}, {cmd::set_plu_data}}},
        {cmd::get_plu_data_utf8, {{}, {cmd::set_plu_data_utf8}}},
        {cmd::get_plu_data_extended, {{}, {cmd::set_plu_data_extended}}},
        {cmd::get_plu_data_extended_utf8, {{}, {cmd::set_plu_data_extended_utf8}}},
        {cmd::get_plu_by_code, {{}, {cmd::set_plu_data}}},
        {cmd::delete_plu_data, {{}, {cmd::set_plu_data}}},
        {cmd::set_plu_block_data, {{}, {cmd::add_plu_to_block}}},
        {cmd::set_message_block_data, {{}, {cmd::add_message_to_block}}},
        {cmd::get_message_data, {{}, {cmd::set_message_data}}},
        {cmd::get_message_data_utf8, {{}, {cmd::set_message_data_utf8}}},
        {cmd::get_strings_count_in_message, {{}, {cmd::set_message_data}}},
        {cmd::get_packer, {{}, {cmd::set_packer}}},
        {cmd::delete_packer, {{}, {cmd::set_packer}}},
        {cmd::get_json_items_file_status,
         {{}, {cmd::create_json_items_file}, [](emu::scale_state& s) { s.product_db.items_build_busy_answers = 0; }}},
        {cmd::set_param_prefix_barcode, {{fixture::int_in(param::PrefixBCWeightGoods, 20)}, {}}},
        {cmd::delete_category, {{}, {}, [](emu::scale_state& s) { s.product_db.categories.insert(1); }}},
        {cmd::get_picture_size, {{}, {cmd::load_line_data}}},
    };
    return table;
}

// Commands that cannot succeed against the emulator, and why; their inputs are still checked.
const std::map<CommandType, const char*>& cannot_succeed() {
    static const std::map<CommandType, const char*> table = {
        {cmd::stop_command, "stops a command that runs on another thread; alone it has nothing to stop"},
    };
    return table;
}

// Required inputs of the extended PLU record read after the scale was asked for its group mode: the mode
// decides between GroupCode and ManufacturedDate, and the record's fields are checked in record order.
const std::set<std::pair<CommandType, ParamType>>& read_after_a_query() {
    static const std::set<std::pair<CommandType, ParamType>> table = [] {
        std::set<std::pair<CommandType, ParamType>> t;
        for (CommandType c : {cmd::set_plu_data_extended, cmd::set_plu_data_extended_utf8, cmd::add_plu_to_block})
            for (ParamType p : {param::GroupCode, param::MessageNumber, param::GoodsType, param::ROSTEST}) t.insert({c, p});
        return t;
    }();
    return table;
}

std::vector<CommandType> described_commands() {
    std::vector<CommandType> out;
    for (const command_row* row : all_commands())
        if (find_io(row->number)) out.push_back(row->number);
    return out;
}

std::string case_name(const ::testing::TestParamInfo<CommandType>& info) { return command_name(info.param); }

class CommandDocs : public fixture::driver_test, public ::testing::WithParamInterface<CommandType> {
protected:
    void SetUp() override {
        driver_test::SetUp();
        folder = platform::make_temp_dir("command_docs_");
        std::ofstream(folder / "items.csv") << "1;Milk\n";
        open_scales(1);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    const command_io& io() const { return *find_io(GetParam()); }

    // The required inputs of `number` with valid values, the overrides in their place; `without` left out.
    inputs required_inputs(CommandType number, ParamType without = 0) const {
        inputs out;
        const auto extra = overrides().find(number);
        const auto overridden = [&](ParamType p) {
            if (extra == overrides().end()) return false;
            for (const fixture::input& i : extra->second.in)
                if (i.p == p) return true;
            return false;
        };
        for (const param_in& in : find_io(number)->inputs)
            if (in.n == need::required && in.p != without && !overridden(in.p)) out.push_back(fixture::valid_value(in));
        if (extra != overrides().end())
            for (fixture::input i : extra->second.in) {
                if (i.p == without) continue;
                if (i.k == fixture::input::kind::bytes && i.b == fixture::bytes_of(scratch)) i.b = fixture::bytes_of(folder.u8string());
                out.push_back(i);
            }
        return out;
    }

    void prepare(CommandType number) {
        const auto extra = overrides().find(number);
        if (extra == overrides().end()) return;
        if (extra->second.scale) emulator->at(0).with_state(extra->second.scale);
        for (CommandType first : extra->second.before) {
            dev_access::inputs(*dev).clear();
            fixture::apply(*dev, required_inputs(first));
            ASSERT_EQ(run(first), 0) << "preparing with " << command_name(first);
        }
        // What the driver collected (negative numbers) stays for the command; Java's inputs go.
        param_map& left = dev_access::inputs(*dev);
        for (auto it = left.begin(); it != left.end();) it = it->first >= 0 ? left.erase(it) : std::next(it);
    }

    std::set<ParamType> listed_inputs() const {
        std::set<ParamType> out;
        for (const param_in& in : io().inputs) out.insert(in.p);
        return out;
    }
    std::set<ParamType> listed_outputs() const {
        std::set<ParamType> out;
        for (const param_out& o : io().outputs) out.insert(o.p);
        return out;
    }

    fs::path folder;
};

// The driver's own bookkeeping (collected blocks, their markers, reserved bytes) has negative numbers.
std::set<ParamType> unlisted(const std::set<ParamType>& seen, const std::set<ParamType>& listed) {
    std::set<ParamType> out;
    for (ParamType p : seen)
        if (p >= 0 && !listed.count(p)) out.insert(p);
    return out;
}

TEST_P(CommandDocs, SucceedsWithItsRequiredInputsAndTouchesOnlyWhatItLists) {
    prepare(GetParam());
    fixture::apply(*dev, required_inputs(GetParam()));
    emulator->at(0).clear_frames();
    param_trace trace;
    dev_access::trace(*dev) = &trace;
    const int code = run(GetParam());
    dev_access::trace(*dev) = nullptr;

    const auto reason = cannot_succeed().find(GetParam());
    if (reason == cannot_succeed().end()) {
        EXPECT_EQ(code, 0) << "with only its required inputs";
    }
    EXPECT_EQ(unlisted(trace.read, listed_inputs()), std::set<ParamType>{}) << "inputs read that the description lacks";
    EXPECT_EQ(unlisted(trace.rewritten, listed_inputs()), std::set<ParamType>{}) << "inputs written that the description lacks";
    EXPECT_EQ(unlisted(trace.written, listed_outputs()), std::set<ParamType>{}) << "outputs written that the description lacks";
}

TEST_P(CommandDocs, WithoutARequiredInputFailsAndSendsNothing) {
    for (const param_in& in : io().inputs) {
        if (in.n != need::required) continue;
        SCOPED_TRACE(std::string("without parameter ") + std::to_string(in.p));
        dev_access::inputs(*dev).clear();
        fixture::apply(*dev, required_inputs(GetParam(), in.p));
        emulator->at(0).clear_frames();
        EXPECT_EQ(run(GetParam()), in.absent);
        if (!read_after_a_query().count({GetParam(), in.p})) {
            EXPECT_EQ(emulator->at(0).frames().size(), 0u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, CommandDocs, ::testing::ValuesIn(described_commands()), case_name);

// A row describes its command when any part of the description is filled in.
bool says_something(const command_io& io) { return io.doc || !io.inputs.empty() || !io.outputs.empty(); }

// Every number Java may run is described, and every row with a description has a handler.
TEST(CommandDocsCoverage, EveryAcceptedCommandIsDescribed) {
    for (const command_row* row : all_commands()) {
        if (!row->handler || row->mode == group::not_listed) continue;
        EXPECT_NE(find_io(row->number), nullptr) << command_name(row->number) << " has no description";
    }
    for (const command_row* row : all_commands()) {
        if (!says_something(row->io)) continue;
        EXPECT_TRUE(row->handler) << row->number << " is described but not a command";
    }
}

// An optional input with a default says what it is; a required one has none, and each value table
// means something for each of its values.
TEST(CommandDocsCoverage, DescriptionsAreWhole) {
    for (const command_row* row : all_commands()) {
        const command_io& io = row->io;
        if (!says_something(io)) continue;
        EXPECT_NE(io.doc, nullptr) << command_name(row->number);
        for (const param_in& in : io.inputs) {
            if (in.n == need::required) {
                EXPECT_EQ(in.fallback, nullptr) << command_name(row->number) << " " << in.p;
            }
            if (!in.values) continue;
            for (const value_meaning& v : *in.values) EXPECT_NE(std::string(v.meaning), "") << in.p << " " << v.value;
        }
    }
}

}  // namespace
