// The product database commands against the emulator: requests as laid out, checks before sending,
// replies read through the bound, and the scale's own JSON items file.

#include <string>
#include <vector>

#include "products/products_support.h"
#include "support/input_table.h"

using namespace products_test;
using namespace fixture;

namespace {

// Opcodes as the emulator records them, one or two bytes each; the tests compare them whole
// against each frame's opcode.
const bytes op_clear_all = {0x18}, op_clear_products = {0xB9}, op_clear_messages = {0xBA}, op_clear_marking = {0xFF, 0x11};
const bytes op_plu_by_code = {0x5A}, op_delete_plu = {0x54}, op_messages_count = {0xD1}, op_strings_count = {0xBB};
const bytes op_delete_product = {0xFF, 0x0F}, op_create_items = {0xFF, 0x14}, op_items_status = {0xFF, 0x15};
const bytes op_delete_category = {0xFF, 0x25}, op_get_packer = {0xFF, 0x08}, op_set_packer = {0xFF, 0x09};
const bytes op_delete_packer = {0xFF, 0x0A};

// Each test opens scales on the emulator, sets inputs, runs a command and checks the returned
// code, the frames the scale received, the outputs and the log.
class ProductDbTest : public products_fixture {
protected:
    // Every request the scale received, whatever its opcode.
    std::size_t requests() { return scale().frames().size(); }
    // Deleting a category only succeeds on an id the emulator knows, so the tests put ids there
    // first.
    void add_category(std::uint32_t id) {
        scale().with_state([id](emu::scale_state& s) { s.product_db.categories.insert(id); });
    }
};

// One row of the request table: the command and its inputs, the code it must return, and the exact
// frame it must send.
struct request_case {
    const char* name;
    int command;
    inputs in;
    // A non-zero code may still go with a sent frame, as with 140 below; only an empty opcode
    // means nothing may be sent.
    int code;
    bytes opcode;  // with code 0: the one request sent
    bytes sent;
};

// The requests as the scale must see them, and the checks that stop a command before it sends.
TEST_F(ProductDbTest, RequestsAreLaidOutAndBadInputsSendNothing) {
    open_scales(1);
    const bytes three = {'a', 'b', 'c'};
    // The sent bytes are little-endian. With delete product, item code 123 goes out as flag 0x00
    // and then 7B 00 00 00. PLU 5 goes out as flag 0x01 and then 05 00. ClearProductRate travels
    // as one byte, so 257 (0x101) goes out as 0x01. A rate given as text, or none at all, goes out
    // as 0x00. For delete category, the rebinding id is added only with delete type 2.
    const std::vector<request_case> cases = {
        {"clear all, no inputs", cmd::clear_db_products_and_messages, {}, 0, op_clear_all, {0x00}},
        {"clear all, rate 1", cmd::clear_db_products_and_messages, {int_in(param::TypeDBClearData, 0), int_in(param::ClearProductRate, 1)}, 0, op_clear_all, {0x01}},
        {"clear products, rate 1", cmd::clear_db_products_and_messages, {int_in(param::TypeDBClearData, 1), int_in(param::ClearProductRate, 1)}, 0, op_clear_products, {0x01}},
        {"clear products, rate 257", cmd::clear_db_products_and_messages, {int_in(param::TypeDBClearData, 1), int_in(param::ClearProductRate, 257)}, 0, op_clear_products, {0x01}},
        {"clear products, rate as text", cmd::clear_db_products_and_messages, {int_in(param::TypeDBClearData, 1), str_in(param::ClearProductRate, "1")}, 0, op_clear_products, {0x00}},
        {"clear messages", cmd::clear_db_products_and_messages, {int_in(param::TypeDBClearData, 2), int_in(param::ClearProductRate, 1)}, 0, op_clear_messages, {}},
        {"clear marking codes, no item", cmd::clear_db_products_and_messages, {int_in(param::TypeDBClearData, 3)}, 0, op_clear_marking, {0, 0, 0, 0}},
        {"clear marking codes, largest item", cmd::clear_db_products_and_messages, {int_in(param::TypeDBClearData, 3), int_in(param::ItemCode, 9999999)}, 0, op_clear_marking, le(9999999, 4)},
        {"clear marking codes, item too large", cmd::clear_db_products_and_messages, {int_in(param::TypeDBClearData, 3), int_in(param::ItemCode, 10000000)}, -104, {}, {}},
        {"clear marking codes, item -1", cmd::clear_db_products_and_messages, {int_in(param::TypeDBClearData, 3), int_in(param::ItemCode, -1)}, -104, {}, {}},
        {"clear marking codes, item as text", cmd::clear_db_products_and_messages, {int_in(param::TypeDBClearData, 3), str_in(param::ItemCode, "5")}, -8, {}, {}},
        {"clear type 4", cmd::clear_db_products_and_messages, {int_in(param::TypeDBClearData, 4)}, -104, {}, {}},
        {"clear type -1", cmd::clear_db_products_and_messages, {int_in(param::TypeDBClearData, -1)}, -104, {}, {}},
        {"clear type as text", cmd::clear_db_products_and_messages, {str_in(param::TypeDBClearData, "0")}, -8, {}, {}},

        {"PLU by code 1", cmd::get_plu_by_code, {int_in(param::ItemCode, 1)}, 140, op_plu_by_code, {1, 0, 0, 0}},
        {"PLU by code 0", cmd::get_plu_by_code, {int_in(param::ItemCode, 0)}, -104, {}, {}},
        {"PLU by code too large", cmd::get_plu_by_code, {int_in(param::ItemCode, 10000000)}, -104, {}, {}},
        {"PLU by code absent", cmd::get_plu_by_code, {}, -7, {}, {}},

        {"delete PLU 65535", cmd::delete_plu_data, {int_in(param::PLUNumber, 65535)}, 0, op_delete_plu, {0xFF, 0xFF}},
        {"delete PLU 65536", cmd::delete_plu_data, {int_in(param::PLUNumber, 65536)}, -104, {}, {}},
        {"delete PLU 0", cmd::delete_plu_data, {int_in(param::PLUNumber, 0)}, -104, {}, {}},

        {"delete product by item code", cmd::delete_product, {int_in(param::ItemCode, 123), int_in(param::PLUNumber, 5)}, 0, op_delete_product, {0x00, 0x7B, 0, 0, 0}},
        {"delete product by PLU", cmd::delete_product, {int_in(param::PLUNumber, 5)}, 0, op_delete_product, {0x01, 0x05, 0x00}},
        {"delete product, neither", cmd::delete_product, {}, -7, {}, {}},
        {"delete product, bad item code wins over a good PLU", cmd::delete_product, {int_in(param::ItemCode, 0), int_in(param::PLUNumber, 5)}, -104, {}, {}},
        {"delete product, item code as text", cmd::delete_product, {str_in(param::ItemCode, "5"), int_in(param::PLUNumber, 5)}, -8, {}, {}},
        {"delete product, PLU 65536", cmd::delete_product, {int_in(param::PLUNumber, 65536)}, -104, {}, {}},

        {"strings count of message 65535", cmd::get_strings_count_in_message, {int_in(param::MessageNumber, 65535)}, 0, op_strings_count, {0xFF, 0xFF}},
        {"strings count of message 0", cmd::get_strings_count_in_message, {int_in(param::MessageNumber, 0)}, -104, {}, {}},

        {"delete category", cmd::delete_category, {int_in(param::CategoryId, 5)}, 0, op_delete_category, {5, 0, 0, 0, 0}},
        {"delete category, rebind", cmd::delete_category,
         {int_in(param::CategoryId, 5), int_in(param::CategoryDeleteType, 2), int_in(param::CategoryIdForRebinding, 9)}, 0,
         op_delete_category, {5, 0, 0, 0, 2, 9, 0, 0, 0}},
        {"delete category, type 7", cmd::delete_category, {int_in(param::CategoryId, 9), int_in(param::CategoryDeleteType, 7), int_in(param::CategoryIdForRebinding, 5)}, 0,
         op_delete_category, {9, 0, 0, 0, 7}},
        {"delete category, rebind missing", cmd::delete_category, {int_in(param::CategoryId, 5), int_in(param::CategoryDeleteType, 2)}, -7, {}, {}},
        {"delete category, rebind 0", cmd::delete_category,
         {int_in(param::CategoryId, 5), int_in(param::CategoryDeleteType, 2), int_in(param::CategoryIdForRebinding, 0)}, -104, {}, {}},
        {"delete category -1", cmd::delete_category, {int_in(param::CategoryId, -1)}, -104, {}, {}},
        {"delete category, type as text", cmd::delete_category, {int_in(param::CategoryId, 5), str_in(param::CategoryDeleteType, "2")}, -8, {}, {}},

        {"set packer", cmd::set_packer, {int_in(param::PackerId, 1), bytes_in(param::PackerName, to_buffer(three))}, 0, op_set_packer,
         cat({{1, 0, 0, 0, 3, 0}, three})},
        {"set packer, empty new password", cmd::set_packer,
         {int_in(param::PackerId, 0), bytes_in(param::PackerName, to_buffer(three)), bytes_in(param::NewPassword, {})}, 0, op_set_packer,
         cat({{0, 0, 0, 0, 3, 0}, three, {0, 0}})},
        {"set packer, new password", cmd::set_packer,
         {int_in(param::PackerId, 2), bytes_in(param::PackerName, {}), bytes_in(param::NewPassword, fixture::bytes_of("9876"))}, 0,
         op_set_packer, cat({{2, 0, 0, 0, 0, 0}, {4, 0}, ascii("9876")})},
        {"set packer, new password as text", cmd::set_packer,
         {int_in(param::PackerId, 1), bytes_in(param::PackerName, to_buffer(three)), str_in(param::NewPassword, "9876")}, -8, {}, {}},
        {"set packer, no name", cmd::set_packer, {int_in(param::PackerId, 1)}, -7, {}, {}},
        {"set packer -1", cmd::set_packer, {int_in(param::PackerId, -1), bytes_in(param::PackerName, to_buffer(three))}, -104, {}, {}},
        {"get packer -1", cmd::get_packer, {int_in(param::PackerId, -1)}, -104, {}, {}},
        {"delete packer 1", cmd::delete_packer, {int_in(param::PackerId, 1)}, 0, op_delete_packer, {1, 0, 0, 0}},
        {"delete packer -1", cmd::delete_packer, {int_in(param::PackerId, -1)}, -104, {}, {}},
        {"delete packer absent", cmd::delete_packer, {}, -7, {}, {}},

        {"create items file", cmd::create_json_items_file, {}, 0, op_create_items, {}},
        {"messages count", cmd::get_messages_count, {}, 0, op_messages_count, {}},
    };
    // The state is restored before every case. Earlier rows delete category 5 and packer 1, and
    // later rows need them present.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        add_category(5);
        add_category(9);
        scale().with_state([](emu::scale_state& s) { s.product_db.packers[1] = {}; });
        // Frames are dropped before each run, so the count and contents checked below belong to
        // this case alone.
        scale().clear_frames();
        apply(*dev, c.in);
        EXPECT_EQ(run(c.command), c.code);
        if (c.opcode.empty()) {
            EXPECT_EQ(requests(), 0u);
            continue;
        }
        const auto frames = scale().frames();
        // Exactly one frame: a command must not retry or split its request.
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].opcode, c.opcode);
        EXPECT_EQ(frames[0].data, c.sent);
        // Every request carries the password "1234", whichever command sent it.
        EXPECT_EQ(frames[0].password, ascii("1234"));
    }
}

// When a check refuses an ItemCode, the log names the parameter and its value. The unknown type 4
// is refused with the same -104 but writes no "[error]" line.
TEST_F(ProductDbTest, ClearLogsOnlyWhatThePartOfItNames) {
    open_scales(1);
    set_int(param::TypeDBClearData, 3);
    set_int(param::ItemCode, 10000000);
    mark_log();
    EXPECT_EQ(run(cmd::clear_db_products_and_messages), -104);
    EXPECT_NE(log_since_mark().find("Invalid ItemCode parameter: 10000000"), std::string::npos);

    set_int(param::TypeDBClearData, 4);
    mark_log();
    EXPECT_EQ(run(cmd::clear_db_products_and_messages), -104);
    EXPECT_EQ(log_since_mark().find("[error]"), std::string::npos);

    // A refused request is logged by its own name, the code right after it.
    const struct {
        int type;
        bytes opcode;
        const char* line;
    } refusals[] = {
        {0, op_clear_all, "clear_db_products_and_messages124"},
        {1, op_clear_products, "clear_db_products124"},
        {2, op_clear_messages, "clear_db_messages124"},
        {3, op_clear_marking, "clear_marking_codes124"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.line);
        // The fault makes the scale answer this opcode with status 124 once. The command passes
        // that status through as its result.
        scale().set_fault(r.opcode, {emu::fault_kind::status, 124, 1});
        set_int(param::TypeDBClearData, r.type);
        mark_log();
        EXPECT_EQ(run(cmd::clear_db_products_and_messages), 124);
        EXPECT_NE(log_since_mark().find(r.line), std::string::npos);
    }
}

// Over UDP, type 2 removes only messages and leaves the stored PLU. Type 1 then removes the PLUs.
TEST_F(ProductDbTest, ClearingEmptiesWhatTheScaleKeeps) {
    open_scales(1, fixture::transport::udp);
    // The PLU record's payload starts with item code 1234567 as four little-endian bytes, padded
    // with zeros.
    store_plu(7, false, false, cat({le(1234567, 4), bytes(73, 0)}));
    scale().with_state([](emu::scale_state& s) { s.messages[{3, 1}] = emu::message_line{ascii("hi"), true}; });
    set_int(param::TypeDBClearData, 2);
    ASSERT_EQ(run(cmd::clear_db_products_and_messages), 0);
    scale().with_state([](emu::scale_state& s) {
        EXPECT_TRUE(s.messages.empty());
        EXPECT_EQ(s.plus.size(), 1u);
    });
    set_int(param::TypeDBClearData, 1);
    ASSERT_EQ(run(cmd::clear_db_products_and_messages), 0);
    scale().with_state([](emu::scale_state& s) { EXPECT_TRUE(s.plus.empty()); });
}

// Each getter must turn the scale's reply into outputs. Item code 777 is stored under PLU 42, so
// the lookup gives PLU 42.
TEST_F(ProductDbTest, GettersReadTheScalesAnswer) {
    open_scales(1);
    store_plu(42, false, true, cat({le(777, 4), bytes(76, 0)}));
    scale().with_state([](emu::scale_state& s) {
        s.messages[{3, 1}] = emu::message_line{ascii("a"), true};
        s.messages[{3, 2}] = emu::message_line{ascii("b"), true};
        // Lines are keyed by message and line number. Messages 3 and 8 give a count of 2, and
        // message 3 holds 2 lines.
        s.messages[{8, 1}] = emu::message_line{ascii("c"), true};
        // A name outside ASCII checks that the packer name travels as raw bytes both ways.
        s.product_db.packers[300] = emu::packer_record{fixture::raw(fixture::bytes_of("Иванов")), false, {}};
    });
    set_int(param::ItemCode, 777);
    ASSERT_EQ(run(cmd::get_plu_by_code), 0);
    EXPECT_EQ(out_int(param::PLUNumber), 42);
    ASSERT_EQ(run(cmd::get_messages_count), 0);
    EXPECT_EQ(out_int(param::MessagesCount), 2);
    set_int(param::MessageNumber, 3);
    ASSERT_EQ(run(cmd::get_strings_count_in_message), 0);
    EXPECT_EQ(out_int(param::StringsCountInMessage), 2);
    set_int(param::PackerId, 300);
    ASSERT_EQ(run(cmd::get_packer), 0);
    EXPECT_EQ(out_int(param::PackerId), 300);
    EXPECT_EQ(out_bytes(param::PackerName), fixture::bytes_of("Иванов"));
    // The get packer request carries only the id, as four little-endian bytes.
    EXPECT_EQ(data_of(op_get_packer).at(0), le(300, 4));
}

// On a connection that stays open, a packer written with set_packer reads back unchanged. Once
// deleted, both get and delete return the scale's 187. A failed get writes no name, and the log
// shows the command name followed by the code.
TEST_F(ProductDbTest, PackersRoundTripAndAMissingOneIs187) {
    open_scales(1, fixture::transport::kept_open);
    set_int(param::PackerId, 12);
    set_bytes(param::PackerName, fixture::bytes_of("Петров"));
    ASSERT_EQ(run(cmd::set_packer), 0);
    set_int(param::PackerId, 12);
    ASSERT_EQ(run(cmd::get_packer), 0);
    EXPECT_EQ(out_bytes(param::PackerName), fixture::bytes_of("Петров"));
    set_int(param::PackerId, 12);
    ASSERT_EQ(run(cmd::delete_packer), 0);
    set_int(param::PackerId, 12);
    mark_log();
    EXPECT_EQ(run(cmd::get_packer), 187);
    EXPECT_FALSE(has_output(param::PackerName));
    EXPECT_NE(log_since_mark().find("get_packer 187"), std::string::npos);
    set_int(param::PackerId, 12);
    EXPECT_EQ(run(cmd::delete_packer), 187);
}

// Category statuses come back unchanged as the command's result. An unknown id (6) gives 196.
// Rebinding to an unknown category (77) gives 197.
TEST_F(ProductDbTest, CategoryStatusesPassThrough) {
    open_scales(1);
    add_category(5);
    set_int(param::CategoryId, 6);
    mark_log();
    EXPECT_EQ(run(cmd::delete_category), 196);
    EXPECT_NE(log_since_mark().find("delete_category 196"), std::string::npos);
    set_int(param::CategoryId, 5);
    set_int(param::CategoryDeleteType, 2);
    set_int(param::CategoryIdForRebinding, 77);
    EXPECT_EQ(run(cmd::delete_category), 197);
}

// A reply too short for what a getter reads writes nothing.
TEST_F(ProductDbTest, ShortRepliesGive101AndNoOutput) {
    open_scales(1);
    store_plu(42, false, true, cat({le(777, 4), bytes(76, 0)}));
    // The packer reply reads as a 4-byte id, a 2-byte name count and the name. With the three-byte
    // name "abc", keeping 3 bytes cuts the id and keeping 5 cuts the count. Keeping 8 (4 + 2 + 2)
    // leaves the name one byte short.
    scale().with_state([](emu::scale_state& s) { s.product_db.packers[1] = emu::packer_record{{'a', 'b', 'c'}, false, {}}; });
    const struct {
        const char* name;
        int command;
        inputs in;
        bytes opcode;
        int kept;
    } cases[] = {
        {"PLU by code", cmd::get_plu_by_code, {int_in(param::ItemCode, 777)}, op_plu_by_code, 1},
        {"messages count", cmd::get_messages_count, {}, op_messages_count, 1},
        {"strings count", cmd::get_strings_count_in_message, {int_in(param::MessageNumber, 1)}, op_strings_count, 0},
        {"packer without name count", cmd::get_packer, {int_in(param::PackerId, 1)}, op_get_packer, 5},
        {"packer name cut", cmd::get_packer, {int_in(param::PackerId, 1)}, op_get_packer, 8},
        {"packer id cut", cmd::get_packer, {int_in(param::PackerId, 1)}, op_get_packer, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        apply(*dev, c.in);
        // The fault applies once, so each row cuts only its own reply.
        scale().set_fault(c.opcode, {emu::fault_kind::truncate_payload, c.kept, 1});
        EXPECT_EQ(run(c.command), -101);
        EXPECT_EQ(outputs(), 0u);
    }
}

// A scale that never answers is reported as -1, with no outputs written.
TEST_F(ProductDbTest, SilentScaleIsNoConnection) {
    open_scales(1);
    scale().set_fault(op_plu_by_code, {emu::fault_kind::silence, 0, 1});
    set_int(param::ItemCode, 1);
    EXPECT_EQ(run(cmd::get_plu_by_code), -1);
    EXPECT_EQ(outputs(), 0u);
}

// Name and password lengths go out as 2-byte counts, so 0xFFFF bytes is the most a count can hold
// and 0x10000 is refused. The check covers the password as well as the name. Both refusals happen
// before anything is sent.
TEST_F(ProductDbTest, RunsThatTheirCountCannotHoldAreRefused) {
    open_scales(1);
    const byte_buffer too_long(0x10000, std::byte{'n'});
    const byte_buffer longest(0xFFFF, std::byte{'n'});
    set_int(param::PackerId, 1);
    set_bytes(param::PackerName, too_long);
    EXPECT_EQ(run(cmd::set_packer), -104);
    set_int(param::PackerId, 1);
    set_bytes(param::PackerName, longest);
    set_bytes(param::NewPassword, too_long);
    EXPECT_EQ(run(cmd::set_packer), -104);
    EXPECT_EQ(requests(), 0u);

    set_int(param::PackerId, 1);
    set_bytes(param::PackerName, longest);
    ASSERT_EQ(run(cmd::set_packer), 0);
    // The sent data is the 4-byte id, the 2-byte count and 0xFFFF name bytes, with no password
    // section.
    EXPECT_EQ(data_of(op_set_packer).at(0).size(), 4u + 2u + 0xFFFF);
}

// The new password of a packer reaches the scale, but neither the log nor a dump of the request.
TEST_F(ProductDbTest, NewPasswordNeverReachesTheLog) {
    // The masking is checked on each transport, since each path dumps its requests on its own.
    for (auto t : {fixture::transport::udp, fixture::transport::tcp, fixture::transport::kept_open}) {
        SCOPED_TRACE(static_cast<int>(t));
        // Clearing the IP list first leaves just the one scale opened for this transport.
        ASSERT_EQ(run(cmd::clear_ip_list), 0);
        open_scales(1, t);
        set_int(param::PackerId, 1);
        set_bytes(param::PackerName, fixture::bytes_of("Packer"));
        set_bytes(param::NewPassword, fixture::bytes_of("Zq7#"));
        mark_log();
        ASSERT_EQ(run(cmd::set_packer), 0);
        const std::string log = log_since_mark();
        // The secret must not appear in the log, either as text or as the hex run checked here.
        EXPECT_EQ(log.find("Zq7#"), std::string::npos);
        EXPECT_EQ(log.find("5A 71 37 23"), std::string::npos);
        // A request dump is still written, so the masking is checked against a real dump.
        EXPECT_NE(log.find("REQUEST FOR"), std::string::npos);
        // The name still shows: only the secret is hidden.
        EXPECT_NE(log.find("50 61 63 6B 65 72 04 00 ** ** ** **"), std::string::npos);
        // The scale itself still receives the true password.
        scale().with_state([](emu::scale_state& s) { EXPECT_EQ(s.product_db.packers.at(1).password, ascii("Zq7#")); });
    }
}

// The emulator answers "busy" for the set number of status requests, here 2, and then reports the
// file ready. Each busy answer comes back as 172 and is logged with the command name in quotes and
// error=. The three status requests carry no data.
TEST_F(ProductDbTest, ScaleBuildsItsItemsFileAndReportsProgress) {
    open_scales(1);
    scale().with_state([](emu::scale_state& s) { s.product_db.items_build_busy_answers = 2; });
    ASSERT_EQ(run(cmd::create_json_items_file), 0);
    mark_log();
    EXPECT_EQ(run(cmd::get_json_items_file_status), 172);
    EXPECT_NE(log_since_mark().find("'get_json_items_file_status' error=172"), std::string::npos);
    EXPECT_EQ(run(cmd::get_json_items_file_status), 172);
    EXPECT_EQ(run(cmd::get_json_items_file_status), 0);
    EXPECT_EQ(count_of(op_items_status), 3u);
    EXPECT_TRUE(data_of(op_items_status).at(0).empty());

    // The create request's own status also reaches the caller and the log.
    scale().set_fault(op_create_items, {emu::fault_kind::status, 124, 1});
    mark_log();
    EXPECT_EQ(run(cmd::create_json_items_file), 124);
    EXPECT_NE(log_since_mark().find("'create_json_items_file' error=124"), std::string::npos);
}

// With two scales open, every getter is refused with -110 and nothing is sent. A getter's single
// answer has nowhere to come from in group mode.
TEST_F(ProductDbTest, GroupModeRefusesTheGettersAndKeepsPerScaleStatuses) {
    open_scales(2);
    const struct {
        int command;
        inputs in;
    } getters[] = {
        {cmd::get_plu_by_code, {int_in(param::ItemCode, 1)}},
        {cmd::get_messages_count, {}},
        {cmd::get_strings_count_in_message, {int_in(param::MessageNumber, 1)}},
        {cmd::get_packer, {int_in(param::PackerId, 1)}},
    };
    for (const auto& g : getters) {
        SCOPED_TRACE(g.command);
        apply(*dev, g.in);
        EXPECT_EQ(run(g.command), -110);
    }
    EXPECT_EQ(requests(), 0u);

    // One scale still building, the other done: the total fails, each scale keeps its own status.
    scale(0).with_state([](emu::scale_state& s) { s.product_db.items_build_busy_answers = 3; });
    scale(1).with_state([](emu::scale_state& s) { s.product_db.items_build_busy_answers = 0; });
    ASSERT_EQ(run(cmd::create_json_items_file), 0);
    // The total is -111 when the scales disagree. The per-scale results keep each scale's own
    // status under its address.
    EXPECT_EQ(run(cmd::get_json_items_file_status), -111);
    const auto& results = dev_access::results(*dev);
    EXPECT_EQ(results.at(scale(0).address()), 172);
    EXPECT_EQ(results.at(scale(1).address()), 0);

    // Commands that return no output still work in group mode. Each scale receives exactly one
    // delete request.
    set_int(param::PLUNumber, 9);
    EXPECT_EQ(run(cmd::delete_plu_data), 0);
    EXPECT_EQ(count_of(op_delete_plu, 0), 1u);
    EXPECT_EQ(count_of(op_delete_plu, 1), 1u);
}

}  // namespace
