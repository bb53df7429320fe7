// Every command against its description: with its required inputs set to valid values taken from the
// description it succeeds on an emulated scale, and each output reads back as the kind it is documented
// with; without any one of them, or without an optional one its page calls required, it fails with the
// code its page gives before sending; each end of a documented range is taken and one beyond is refused
// before sending; a value a "One of" list leaves out is refused unless the page says what it does; a
// text longer than its Windows-1251 field goes out cut; an input set with another setter than its
// kind's is refused or dropped as its row says; a command documented as local sends nothing; it reads,
// and writes, no parameter its description leaves out; and every parameter has its text.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "core/command_ids.h"
#include "core/command_io.h"
#include "core/param_ids.h"
#include "core/param_names.h"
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
        // Outputs written only when there is something to list: the scale holds one entry.
        {cmd::get_scenarios_list, {{}, {}, [](emu::scale_state& s) { s.settings.scenarios.push_back({1, {'A'}, {'B'}}); }}},
        {cmd::get_contents_list_from_folder, {{}, {}, [](emu::scale_state& s) { s.files.folders.insert("/data/labels"); }}},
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
            for (ParamType p : {param::GroupCode, param::ManufacturedDate, param::MessageNumber, param::GoodsType, param::ROSTEST})
                t.insert({c, p});
        return t;
    }();
    return table;
}

// Optional inputs a command reads only when other inputs ask for them, and those its page calls
// required in a context ("FileType 13: required"): the inputs that ask for them (in place of the
// derived ones), the ones that must be absent, and commands run first.
struct reading_context {
    inputs with;
    std::set<ParamType> without;
    std::vector<CommandType> before = {};
    std::function<void(emu::scale_state&)> scale = nullptr;
};
const std::map<std::pair<CommandType, ParamType>, reading_context>& read_when() {
    static const std::map<std::pair<CommandType, ParamType>, reading_context> table = {
        {{cmd::send_file, param::ItemCode},
         {{fixture::int_in(param::FileType, 9), fixture::bytes_in(param::FilePath, fixture::bytes_of(std::string(scratch) + "/items.csv"))}, {}}},
        {{cmd::send_all_files_from_folder, param::ItemCode}, {{fixture::int_in(param::FileType, 9)}, {}}},
        {{cmd::clear_db_products_and_messages, param::ItemCode}, {{fixture::int_in(param::TypeDBClearData, 3)}, {}}},
        {{cmd::delete_product, param::PLUNumber}, {{}, {param::ItemCode}}},
        {{cmd::delete_category, param::CategoryIdForRebinding}, {{fixture::int_in(param::CategoryDeleteType, 2)}, {}}},
        {{cmd::set_param_prefix_barcode, param::PrefixBCWeightGoods}, {{fixture::int_in(param::PrefixBC, 0)}, {}}},
        {{cmd::set_param_prefix_barcode, param::PrefixBCPieceGoods}, {{fixture::int_in(param::PrefixBC, 1)}, {param::PrefixBCWeightGoods}}},
        {{cmd::set_param_prefix_barcode, param::PrefixBCTotalLabel}, {{fixture::int_in(param::PrefixBC, 2)}, {param::PrefixBCWeightGoods}}},
        {{cmd::get_file, param::FileOnScale}, {{fixture::int_in(param::FileType, 0)}, {}}},
        {{cmd::get_file, param::ItemCode}, {{fixture::int_in(param::FileType, 12), fixture::str_in(param::StatisticsKind, "DAYS")}, {}}},
        {{cmd::get_file, param::StatisticsKind}, {{fixture::int_in(param::FileType, 12), fixture::int_in(param::ItemCode, 1)}, {}}},
        {{cmd::get_file, param::ArchiveStatisticsArg1}, {{fixture::int_in(param::FileType, 13), fixture::int_in(param::ArchiveStatisticsArg2, 1)}, {}}},
        {{cmd::get_file, param::ArchiveStatisticsArg2}, {{fixture::int_in(param::FileType, 13), fixture::int_in(param::ArchiveStatisticsArg1, 1)}, {}}},
        // The scale comes from the inputs only when none is listed.
        {{cmd::connect, param::Ip}, {{fixture::str_in(param::Port, "1"), fixture::str_in(param::AdminPassword, "1234")}, {}, {cmd::clear_ip_list}}},
        {{cmd::connect, param::Port}, {{fixture::str_in(param::Ip, "127.0.0.1"), fixture::str_in(param::AdminPassword, "1234")}, {}, {cmd::clear_ip_list}}},
        {{cmd::connect, param::AdminPassword}, {{fixture::str_in(param::Ip, "127.0.0.1"), fixture::str_in(param::Port, "1")}, {}, {cmd::clear_ip_list}}},
        // A scale that keeps manufacture dates in place of group codes.
        {{cmd::set_plu_data_extended, param::ManufacturedDate}, {{}, {}, {}, [](emu::scale_state& s) { s.group_code_mode = 1; }}},
        {{cmd::set_plu_data_extended_utf8, param::ManufacturedDate}, {{}, {}, {}, [](emu::scale_state& s) { s.group_code_mode = 1; }}},
        {{cmd::add_plu_to_block, param::ManufacturedDate}, {{}, {}, {}, [](emu::scale_state& s) { s.group_code_mode = 1; }}},
        {{cmd::connect, param::Protocol},
         {{fixture::str_in(param::Ip, "127.0.0.1"), fixture::str_in(param::Port, "1"), fixture::str_in(param::AdminPassword, "1234")}, {}}},
    };
    return table;
}

// Collecting commands and the command that sends what they collected.
const std::map<CommandType, CommandType>& sent_by() {
    static const std::map<CommandType, CommandType> table = {
        {cmd::add_plu_to_block, cmd::set_plu_block_data},
        {cmd::add_message_to_block, cmd::set_message_block_data},
    };
    return table;
}

// Texts of the extended UTF-8 PLU record whose shared length is checked when the whole record joins the
// block, after the group-mode query.
const std::set<std::pair<CommandType, ParamType>>& length_checked_after_a_query() {
    static const std::set<std::pair<CommandType, ParamType>> table = {
        {cmd::set_plu_data_extended_utf8, param::NameFirst},
        {cmd::set_plu_data_extended_utf8, param::NameSecond},
        {cmd::set_plu_data_extended_utf8, param::ROSTEST},
    };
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
                out.push_back(resolved(i));
            }
        return out;
    }

    // `i` with a path that starts at the scratch folder placed in the test's own folder.
    fixture::input resolved(fixture::input i) const {
        const byte_buffer marker = fixture::bytes_of(scratch);
        if (i.k == fixture::input::kind::bytes && i.b.size() >= marker.size() && std::equal(marker.begin(), marker.end(), i.b.begin())) {
            byte_buffer path = fixture::bytes_of(folder.u8string());
            path.insert(path.end(), i.b.begin() + static_cast<std::ptrdiff_t>(marker.size()), i.b.end());
            i.b = path;
        }
        return i;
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
        drop_java_inputs();
    }

    // What the driver collected (negative numbers) stays for the next command; Java's inputs go.
    void drop_java_inputs() {
        param_map& left = dev_access::inputs(*dev);
        for (auto it = left.begin(); it != left.end();) it = it->first >= 0 ? left.erase(it) : std::next(it);
    }

    // Readies the driver and the scale for the command to read `p`, and gives the inputs that make it
    // read `p`: its required ones and the context `p` is read in, `p` itself left out.
    inputs reading(ParamType p) {
        dev_access::inputs(*dev).clear();
        const auto context = read_when().find({GetParam(), p});
        if (context != read_when().end() && context->second.scale) emulator->at(0).with_state(context->second.scale);
        if (context != read_when().end())
            for (CommandType first : context->second.before) {
                fixture::apply(*dev, required_inputs(first));
                EXPECT_EQ(run(first), 0) << "preparing with " << command_name(first);
                dev_access::inputs(*dev).clear();
            }
        prepare(GetParam());
        if (context == read_when().end()) return required_inputs(GetParam(), p);
        const auto in_context = [&](ParamType q) {
            if (context->second.without.count(q)) return true;
            for (const fixture::input& i : context->second.with)
                if (i.p == q) return true;
            return false;
        };
        inputs given;
        for (const fixture::input& i : required_inputs(GetParam(), p))
            if (!in_context(i.p)) given.push_back(i);
        for (const fixture::input& i : context->second.with) given.push_back(resolved(i));
        return given;
    }

    // The frames the scale received, without the group-mode query that may go out before a later field
    // of the extended PLU record, or the length of the whole record, is checked.
    std::size_t frames_sent_before_checking(ParamType p) const {
        const command_row* query = find_command(cmd::get_using_group_code);
        const emu::bytes query_opcode(query->code.bytes, query->code.bytes + query->code.size);
        const bool after_query = read_after_a_query().count({GetParam(), p}) || length_checked_after_a_query().count({GetParam(), p});
        std::size_t sent = 0;
        for (const emu::received_frame& f : emulator->at(0).frames())
            if (!after_query || f.opcode != query_opcode) ++sent;
        return sent;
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

// The frames a scale received, waited for (boundedly) when none came yet: the weight stream sends from a
// thread of its own after its command returned.
std::size_t frames_within_two_seconds(emu::scale& s) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (s.frames().empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return s.frames().size();
}

bool is_bytes(value_kind k) {
    return k == value_kind::utf8 || k == value_kind::bytes || k == value_kind::json || k == value_kind::path;
}

// What the device's getter of the documented kind answers for an output (Java's getIntParam,
// getStringParam, getBytesArrayParam); the bytes of a byte array in `bytes`.
int read_as_documented(device& d, const param_out& o, byte_buffer& bytes) {
    if (fixture::is_int(o.kind)) {
        int v = 0;
        return d.get_int_param(o.p, v, false);
    }
    if (is_bytes(o.kind)) return d.get_bytes_array_param(o.p, bytes, false);
    std::wstring text;
    return d.get_string_param(o.p, text, false);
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
    if (code == 0) {
        // Each output reads back through the getter of the kind it is documented with, as Java reads it.
        for (const param_out& o : io().outputs) {
            // An output written only in another mode of the scale may be absent; when written, it is read.
            if (o.when && !has_output(o.p)) continue;
            byte_buffer bytes;
            EXPECT_EQ(read_as_documented(*dev, o, bytes), 0) << "output " << o.p << " read as " << kind_name(o.kind);
            if (o.size && is_bytes(o.kind)) {
                EXPECT_EQ(bytes.size(), o.size) << "output " << o.p << " is documented as " << o.size << " bytes";
            }
        }
    }
    // A command documented as local sends nothing; one without an opcode of its own that does send is
    // not local, and one that does not is documented so.
    const command_row& row = *find_command(GetParam());
    if (row.mode == group::local) {
        EXPECT_EQ(emulator->at(0).frames().size(), 0u) << "documented as local, yet it sent";
    } else if (row.code.size == 0 && code == 0) {
        EXPECT_NE(frames_within_two_seconds(emulator->at(0)), 0u) << "sends nothing: its row should say group::local";
    }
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

// What a value outside an input's range gets, before anything is sent.
constexpr int out_of_range = -104;

// The code an input's text names for its absence where it is required ("absent: the command answers
// -104"), else -7.
int absence_code_named(const std::string& doc) {
    static const std::string absent = "absent: ", answers = "the command answers ";
    std::size_t at = doc.find(absent);
    if (at == std::string::npos) return -7;
    at += absent.size();
    if (doc.compare(at, answers.size(), answers) == 0) at += answers.size();
    return std::stoi(doc.substr(at));
}

// An optional input its page calls required in words ("FileType 13: required") is needed in that
// context: without it the command answers the code its text names, -7 unless it names another, and
// sends nothing.
TEST_P(CommandDocs, WithoutAnInputItsPageCallsRequiredFailsWithTheCodeItNames) {
    for (const param_in& in : io().inputs) {
        if (in.n != need::optional || !in.doc || std::string(in.doc).find("required") == std::string::npos) continue;
        SCOPED_TRACE(std::string("without parameter ") + std::to_string(in.p) + ": " + in.doc);
        if (!read_when().count({GetParam(), in.p})) {
            ADD_FAILURE() << "its page calls it required: read_when() lacks the inputs that make it so";
            continue;
        }
        fixture::apply(*dev, reading(in.p));
        emulator->at(0).clear_frames();
        EXPECT_EQ(run(GetParam()), absence_code_named(in.doc));
        EXPECT_EQ(frames_sent_before_checking(in.p), 0u);
    }
}

// A value at an end of an input's range or one beyond it: a number, or the length of a text or byte array.
struct edge {
    const char* name;
    std::int64_t at;
    bool inside;
};

std::vector<edge> edges_of(const param_in& in) {
    std::vector<edge> out = {{"lowest", in.min, true}, {"highest", in.max, true}};
    if (fixture::is_int(in.kind)) {
        // A range up to the top of 32 bits takes every int Java has (a negative one is its unsigned value).
        if (in.max >= 0xFFFFFFFF) return out;
        if (in.min - 1 >= INT32_MIN) out.push_back({"below", in.min - 1, false});
        if (in.max + 1 <= INT32_MAX) out.push_back({"above", in.max + 1, false});
    } else if (in.kind != value_kind::text_1251 || in.min == in.max) {
        // A fixed Windows-1251 field sends its first characters and drops the rest: it has no end to
        // refuse, unless its length is fixed.
        if (in.min > 0) out.push_back({"below", in.min - 1, false});
        out.push_back({"above", in.max + 1, false});
    }
    return out;
}

// `in` set to the number `at`, or to a text or byte array `at` long (a JSON document padded with blanks).
fixture::input value_at(const param_in& in, std::int64_t at) {
    if (fixture::is_int(in.kind)) return fixture::int_in(in.p, static_cast<int>(static_cast<std::uint32_t>(at)));
    const auto n = static_cast<std::size_t>(at);
    std::string text(n, 'A');
    for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>('A' + i % 26);
    if (in.kind == value_kind::json) text = n >= 2 ? "{" + std::string(n - 2, ' ') + "}" : std::string(n, ' ');
    if (in.kind == value_kind::text || in.kind == value_kind::text_1251) return fixture::str_in(in.p, text);
    return fixture::bytes_in(in.p, fixture::bytes_of(text));
}

TEST_P(CommandDocs, TakesBothEndsOfEachRangeAndRefusesOneBeyond) {
    ASSERT_NE(find_command(cmd::get_using_group_code), nullptr);
    for (const param_in& in : io().inputs) {
        if (!in.has_range()) continue;
        for (const edge& e : edges_of(in)) {
            SCOPED_TRACE(std::string("parameter ") + std::to_string(in.p) + " at its " + e.name + " (" + std::to_string(e.at) + ")");
            fixture::inputs given = reading(in.p);
            // Several texts of one record may share one count: a length at its highest is tried with
            // the other texts at their shortest.
            if (e.at == in.max && !fixture::is_int(in.kind))
                for (const param_in& other : io().inputs)
                    if (other.p != in.p && other.n == need::required && other.has_range() && !fixture::is_int(other.kind))
                        given.push_back(value_at(other, other.min));
            given.push_back(value_at(in, e.at));
            fixture::apply(*dev, given);
            emulator->at(0).clear_frames();
            const int code = run(GetParam());
            if (e.inside) {
                EXPECT_TRUE(code == 0 || code >= 110) << "answered " << code;
                continue;
            }
            EXPECT_EQ(code, out_of_range);
            EXPECT_EQ(frames_sent_before_checking(in.p), 0u) << "frames sent for a value the range refuses";
        }
    }
}

// Values a list leaves out: the lowest one not below 0 and the one above its highest, those the range
// allows.
std::vector<std::int64_t> unlisted_values(const param_in& in, const value_table& values) {
    std::set<std::int64_t> listed;
    for (const value_meaning& v : values) listed.insert(std::stoll(v.value));
    std::set<std::int64_t> candidates;
    std::int64_t lowest = 0;
    while (listed.count(lowest)) ++lowest;
    candidates.insert(lowest);
    if (!listed.empty()) candidates.insert(*listed.rbegin() + 1);
    std::vector<std::int64_t> out;
    for (std::int64_t v : candidates)
        if (!in.has_range() || (v >= in.min && v <= in.max)) out.push_back(v);
    return out;
}

// A value its list leaves out: numbers, or a text no list holds.
std::vector<fixture::input> unlisted_inputs(const param_in& in, const value_table& values) {
    std::vector<fixture::input> out;
    if (fixture::is_int(in.kind))
        for (std::int64_t v : unlisted_values(in, values)) out.push_back(fixture::int_in(in.p, static_cast<int>(v)));
    else if (in.kind == value_kind::text)
        out.push_back(fixture::str_in(in.p, "unlisted"));
    return out;
}

// A number, or a text, its list leaves out is refused with -104 before anything is sent, unless the
// page says what other values do; then the command takes it.
TEST_P(CommandDocs, RefusesAValueItsListLeavesOutUnlessThePageSaysWhatItDoes) {
    for (const param_in& in : io().inputs) {
        const param_doc* shared = find_param_doc(in.p);
        const value_table* values = in.values ? in.values : shared ? shared->values : nullptr;
        if (!values) continue;
        for (const fixture::input& v : unlisted_inputs(in, *values)) {
            SCOPED_TRACE(std::string("parameter ") + std::to_string(in.p) + " at " + (v.k == fixture::input::kind::text ? v.s : std::to_string(v.i)));
            fixture::inputs given = reading(in.p);
            given.push_back(v);
            fixture::apply(*dev, given);
            emulator->at(0).clear_frames();
            const int code = run(GetParam());
            if (in.other_values) {
                EXPECT_NE(code, out_of_range) << "its page says other values are taken: " << in.other_values;
                continue;
            }
            EXPECT_EQ(code, out_of_range) << "taken, yet its page lists its values and says nothing of others";
            EXPECT_EQ(frames_sent_before_checking(in.p), 0u) << "frames sent for a value its list leaves out";
        }
    }
}

// How many received frames hold `text` (ASCII, the same in Windows-1251) in their data.
std::size_t frames_holding(emu::scale& s, const std::string& text) {
    std::size_t n = 0;
    for (const emu::received_frame& f : s.frames())
        if (std::search(f.data.begin(), f.data.end(), text.begin(), text.end()) != f.data.end()) ++n;
    return n;
}

// A text longer than its fixed Windows-1251 field goes out cut to the field's width: its first
// characters are sent and the rest nowhere. (One whose length is fixed is refused at another length:
// the range test tries one shorter and one longer.)
TEST_P(CommandDocs, SendsALongerTextCutToItsWidth) {
    for (const param_in& in : io().inputs) {
        if (in.kind != value_kind::text_1251 || !in.has_range() || in.min == in.max) continue;
        SCOPED_TRACE(std::string("parameter ") + std::to_string(in.p) + " of " + std::to_string(in.max) + " characters");
        // Letters no derived value holds: the derived texts are capitals from A.
        std::string kept;
        for (std::int64_t i = 0; i < in.max; ++i) kept += static_cast<char>('a' + (i * 7) % 26);
        const std::string dropped = "VWXYZ";
        fixture::inputs given = reading(in.p);
        given.push_back(fixture::str_in(in.p, kept + dropped));
        fixture::apply(*dev, given);
        emulator->at(0).clear_frames();
        ASSERT_EQ(run(GetParam()), 0) << "a text longer than its field is cut, not refused";
        const auto sender = sent_by().find(GetParam());
        if (sender != sent_by().end()) {
            drop_java_inputs();
            ASSERT_EQ(run(sender->second), 0) << "sending what " << command_name(GetParam()) << " collected";
        }
        EXPECT_EQ(frames_holding(emulator->at(0), kept), 1u) << "its first " << in.max << " characters";
        EXPECT_EQ(frames_holding(emulator->at(0), kept + dropped.substr(0, 1)), 0u) << "one more character";
        EXPECT_EQ(frames_holding(emulator->at(0), dropped), 0u) << "the characters past its width";
    }
}

// ---- an input set with the setter of another kind ----

// What an input is set to with another setter than its kind's: the text "1" for a number, the number 1
// for a text or a byte array.
fixture::input of_other_kind(const param_in& in) {
    return fixture::is_int(in.kind) ? fixture::str_in(in.p, "1") : fixture::int_in(in.p, 1);
}

// Inputs a command reads only when others ask for them, beyond those of read_when(): the inputs that
// ask, the ones that must be absent, and the scale's state.
struct other_kind_context {
    inputs with;
    std::set<ParamType> without;
    std::function<void(emu::scale_state&)> scale = nullptr;
};
std::map<std::pair<CommandType, ParamType>, other_kind_context> other_kind_contexts(const emu::scale& s) {
    using fixture::bytes_in;
    using fixture::int_in;
    using fixture::str_in;
    const fixture::input ip = str_in(param::Ip, s.address()), port = str_in(param::Port, std::to_string(s.port())),
                         password = str_in(param::AdminPassword, "1234");
    const fixture::input items = bytes_in(param::FilePath, fixture::bytes_of(std::string(scratch) + "/items.csv"));
    const auto date_mode = [](emu::scale_state& st) { st.group_code_mode = 1; };
    const inputs statistic = {int_in(param::FileType, 12), int_in(param::ItemCode, 1), str_in(param::StatisticsKind, "DAYS")};
    const inputs archive = {int_in(param::FileType, 13), int_in(param::ArchiveStatisticsArg1, 1), int_in(param::ArchiveStatisticsArg2, 1)};
    return {
        // CONNECT reads the scale's inputs only when all three are given.
        {{cmd::connect, param::Ip}, {{ip, port, password}, {}}},
        {{cmd::connect, param::Port}, {{ip, port, password}, {}}},
        {{cmd::connect, param::AdminPassword}, {{ip, port, password}, {}}},
        {{cmd::connect, param::Protocol}, {{ip, port, password}, {}}},
        {{cmd::send_file, param::FolderOnScale}, {{int_in(param::FileType, 0), items}, {}}},
        {{cmd::send_file, param::BackupParams}, {{int_in(param::FileType, 7), items}, {}}},
        {{cmd::send_all_files_from_folder, param::BackupParams}, {{int_in(param::FileType, 7)}, {}}},
        {{cmd::get_file, param::FileOnScale}, {{int_in(param::FileType, 0)}, {}}},
        {{cmd::get_file, param::FileDataSeparator}, {{int_in(param::FileType, 4)}, {}}},
        {{cmd::get_file, param::BackupParams}, {{int_in(param::FileType, 7)}, {}}},
        {{cmd::get_file, param::ItemCode}, {statistic, {}}},
        {{cmd::get_file, param::StatisticsKind}, {statistic, {}}},
        {{cmd::get_file, param::RateStartDate}, {statistic, {}}},
        {{cmd::get_file, param::StatisticsEndDate}, {statistic, {}}},
        {{cmd::get_file, param::ArchiveStatisticsArg1}, {archive, {}}},
        {{cmd::get_file, param::ArchiveStatisticsArg2}, {archive, {}}},
        {{cmd::add_plu_to_block, param::ManufacturedDate}, {{}, {}, date_mode}},
        {{cmd::set_plu_data_extended, param::ManufacturedDate}, {{}, {}, date_mode}},
        {{cmd::set_plu_data_extended_utf8, param::ManufacturedDate}, {{}, {}, date_mode}},
        {{cmd::print_product_label, param::PLUNumber}, {{}, {param::ItemCode}}},
        {{cmd::print_product_label, param::ButtonNumber}, {{}, {param::ItemCode}}},
    };
}

// Inputs whose other kind cannot be tried simply, and why.
const std::map<std::pair<CommandType, ParamType>, const char*>& other_kind_untried() {
    static const std::map<std::pair<CommandType, ParamType>, const char*> table = {
        {{cmd::send_all_files_from_folder, param::FilePath}, "the command sets it itself for each file, over what the caller set"},
    };
    return table;
}

// True when the log since the mark holds the getter's "wrong type!" record for parameter `p`.
bool wrong_type_logged(const std::string& log, ParamType p) {
    const std::string number = "(" + std::to_string(p) + ")";
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.find(number) != std::string::npos && line.find("wrong type!") != std::string::npos) return true;
    return false;
}

// Each input set with another setter than its kind's, where the command reads it: refused with the code
// its row gives (-8 unless it says otherwise) before anything is sent, or, where the row says the command
// drops it, the command answers and sends as it does without it, and the getter logs "wrong type!".
TEST_P(CommandDocs, AnInputOfAnotherKindIsRefusedOrDroppedAsItsRowSays) {
    const auto contexts = other_kind_contexts(emulator->at(0));
    const command_row* query = find_command(cmd::get_using_group_code);
    ASSERT_NE(query, nullptr);
    const emu::bytes query_opcode(query->code.bytes, query->code.bytes + query->code.size);
    bool asks_group_mode_first = false;
    for (const auto& [command, p] : read_after_a_query()) asks_group_mode_first = asks_group_mode_first || command == GetParam();

    for (const param_in& in : io().inputs) {
        if (in.p < 0 || other_kind_untried().count({GetParam(), in.p})) continue;
        SCOPED_TRACE(std::string("parameter ") + std::to_string(in.p) + " (" + kind_name(in.kind) + ") set with another setter");
        // Runs the command with `in` set to `value`, or without it when `value` is nullptr: its code, and
        // the frames sent other than the group-mode query of the commands that ask it first.
        const auto attempt = [&](const fixture::input* value, std::size_t& sent) {
            dev_access::inputs(*dev).clear();
            emulator->at(0).with_state([](emu::scale_state& st) { st.group_code_mode = 0; });
            prepare(GetParam());
            std::set<ParamType> without = {in.p};
            inputs with;
            const auto mine = contexts.find({GetParam(), in.p});
            const auto shared = read_when().find({GetParam(), in.p});
            if (mine != contexts.end()) {
                without.insert(mine->second.without.begin(), mine->second.without.end());
                with = mine->second.with;
                if (mine->second.scale) emulator->at(0).with_state(mine->second.scale);
            } else if (shared != read_when().end()) {
                without.insert(shared->second.without.begin(), shared->second.without.end());
                with = shared->second.with;
            }
            fixture::inputs given;
            for (const fixture::input& i : with) without.insert(i.p);
            for (const fixture::input& i : required_inputs(GetParam(), in.p))
                if (!without.count(i.p)) given.push_back(i);
            for (const fixture::input& i : with)
                if (i.p != in.p) given.push_back(resolved(i));
            if (value) given.push_back(*value);
            fixture::apply(*dev, given);
            emulator->at(0).clear_frames();
            const int code = run(GetParam());
            sent = 0;
            for (const emu::received_frame& f : emulator->at(0).frames())
                if (!asks_group_mode_first || f.opcode != query_opcode) ++sent;
            return code;
        };
        const fixture::input other = of_other_kind(in);
        std::size_t sent = 0;
        mark_log();
        const int code = attempt(&other, sent);
        if (in.wrong_kind != 0) {
            EXPECT_EQ(code, in.wrong_kind) << "refused, says its row";
            EXPECT_EQ(sent, 0u) << "frames sent for an input the command refuses";
            continue;
        }
        EXPECT_TRUE(wrong_type_logged(log_since_mark(), in.p)) << "dropped, says its row, yet its getter logged no \"wrong type!\"";
        std::size_t sent_without = 0;
        const int code_without = attempt(nullptr, sent_without);
        EXPECT_NE(code, -8);
        EXPECT_EQ(code, code_without) << "dropped, says its row: the command answers as it does without it";
        EXPECT_EQ(sent, sent_without) << "dropped, says its row: the command sends as it does without it";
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

// An optional input with a default says what it is; a required one has none; no text repeats the
// range the page already shows; and each value table means something for each of its values.
TEST(CommandDocsCoverage, DescriptionsAreWhole) {
    for (const command_row* row : all_commands()) {
        const command_io& io = row->io;
        if (!says_something(io)) continue;
        EXPECT_NE(io.doc, nullptr) << command_name(row->number);
        for (const param_in& in : io.inputs) {
            if (in.n == need::required) {
                EXPECT_EQ(in.fallback, nullptr) << command_name(row->number) << " " << in.p;
            }
            // The page shows the range from the row's bounds; a text that gives it again says it twice.
            if (in.doc && in.has_range()) {
                const std::string range = std::to_string(in.min) + " to " + std::to_string(in.max);
                EXPECT_EQ(std::string(in.doc).find(range), std::string::npos)
                    << command_name(row->number) << " " << in.p << ": its text gives its range again";
            }
            if (!in.values) continue;
            for (const value_meaning& v : *in.values) EXPECT_NE(std::string(v.meaning), "") << in.p << " " << v.value;
        }
    }
}

// Every parameter says what it is in the parameter table, so that its page says more than its kind.
TEST(CommandDocsCoverage, EveryParameterHasItsText) {
    for (const param_row& r : param_rows()) {
        const param_doc* d = find_param_doc(r.number);
        EXPECT_TRUE(d && d->doc && *d->doc) << r.name << " (" << r.number << ") has no text in the parameter table";
    }
}

}  // namespace
