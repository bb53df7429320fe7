// The product database: JSON items, categories, packers.
#include "commands.h"
#include "wire.h"

namespace emu {
namespace {

// Answered by get_json_items_file_status while the armed busy answers last.
constexpr std::uint8_t in_progress = 172;
// Answered by get_packer and delete_packer when the id has no packer.
constexpr std::uint8_t packer_not_found = 187;
// Answered by delete_category when the category id is unknown.
constexpr std::uint8_t category_not_found = 196;
// Answered by delete_category for type 2 when the rebinding target is the same id or unknown.
constexpr std::uint8_t rebind_category_not_found = 197;

answer refused() { return {status::invalid_value, {}}; }

// Every stored PLU record starts with its item code.
std::uint32_t item_code_of(const plu_record& r) {
    wire::reader in(r.bytes);
    const std::uint32_t code = in.u32();
    return in.ok() ? code : 0;
}

void erase_plu_number(scale_state& s, std::uint16_t number) {
    // The PLU number is the first key element, so every stored form of that number goes; erase
    // returns the next iterator, which keeps the loop valid.
    for (auto it = s.plus.begin(); it != s.plus.end();) it = std::get<0>(it->first) == number ? s.plus.erase(it) : std::next(it);
}

answer record_clear(scale_state& s, std::uint16_t code, const bytes& d) {
    // Logs the command code with its raw payload so a test can check what was sent.
    s.product_db.clears.emplace_back(code, d);
    return {};
}

// [rate]: everything goes.
answer clear_all(scale_state& s, const bytes& d) {
    // The rate byte is only logged; PLUs, messages and categories are cleared, packers are kept.
    if (d.size() != 1) return refused();
    s.plus.clear();
    s.messages.clear();
    s.product_db.categories.clear();
    return record_clear(s, 0x18, d);
}

answer clear_products(scale_state& s, const bytes& d) {
    // Only PLU records go; messages and categories stay.
    if (d.size() != 1) return refused();
    s.plus.clear();
    return record_clear(s, 0xB9, d);
}

answer clear_messages(scale_state& s, const bytes& d) {
    // Unlike the other clears, this one takes no payload.
    if (!d.empty()) return refused();
    s.messages.clear();
    return record_clear(s, 0xBA, d);
}

answer clear_marking_codes(scale_state& s, const bytes& d) {
    wire::reader in(d);
    const std::uint32_t item = in.u32();
    if (!in.at_end()) return refused();
    // Only recorded; no PLU record is touched.
    s.product_db.cleared_marking_codes.push_back(item);
    return record_clear(s, 0xFF11, d);
}

answer get_plu_by_code(scale_state& s, const bytes& d) {
    wire::reader in(d);
    const std::uint32_t item = in.u32();
    if (!in.at_end() || item == 0) return refused();
    // Answers the PLU number of the first record the iteration reaches with this item code.
    for (const auto& [key, record] : s.plus) {
        if (item_code_of(record) != item) continue;
        bytes out;
        wire::put_u16(out, std::get<0>(key));
        return {status::ok, out};
    }
    return {status::empty_plu, {}};
}

answer delete_plu_data(scale_state& s, const bytes& d) {
    wire::reader in(d);
    const std::uint16_t number = in.u16();
    if (!in.at_end()) return refused();
    if (number == 0) return {status::invalid_plu, {}};
    // Deleting a number that has no records still answers ok.
    erase_plu_number(s, number);
    return {};
}

answer get_messages_count(scale_state& s, const bytes& d) {
    if (!d.empty()) return refused();
    bytes out;
    wire::put_u16(out, static_cast<std::uint16_t>(s.message_numbers()));
    return {status::ok, out};
}

// The lines stored for one message.
answer get_strings_count_in_message(scale_state& s, const bytes& d) {
    wire::reader in(d);
    const std::uint16_t number = in.u16();
    if (!in.at_end() || number == 0) return refused();
    // A message with no stored lines answers 0, not an error; lines in either stored form are
    // counted.
    std::uint8_t lines = 0;
    for (const auto& entry : s.messages)
        if (entry.first.first == number) ++lines;
    return {status::ok, {lines}};
}

// [0][u32 item code] or [1][u16 PLU number].
answer delete_product(scale_state& s, const bytes& d) {
    wire::reader in(d);
    const std::uint8_t kind = in.u8();
    if (kind == 0) {
        const std::uint32_t item = in.u32();
        if (!in.at_end() || item == 0) return refused();
        // Every record with this item code is removed, even under several PLU numbers.
        for (auto it = s.plus.begin(); it != s.plus.end();) it = item_code_of(it->second) == item ? s.plus.erase(it) : std::next(it);
        return {};
    }
    if (kind == 1) {
        const std::uint16_t number = in.u16();
        if (!in.at_end() || number == 0) return refused();
        erase_plu_number(s, number);
        return {};
    }
    // Any kind besides 0 and 1 is refused.
    return refused();
}

answer create_json_items_file(scale_state& s, const bytes& d) {
    if (!d.empty()) return refused();
    ++s.product_db.items_builds;
    // Arms the busy countdown: with items_build_busy_answers = 2 the next polls answer 172, 172,
    // then ok.
    s.product_db.items_build_left = s.product_db.items_build_busy_answers;
    return {};
}

answer get_json_items_file_status(scale_state& s, const bytes& d) {
    if (!d.empty()) return refused();
    if (s.product_db.items_build_left > 0) {
        --s.product_db.items_build_left;
        return {in_progress, {}};
    }
    return {};
}

// [u32 category][type], then [u32 rebinding category] for type 2.
answer delete_category(scale_state& s, const bytes& d) {
    wire::reader in(d);
    const std::uint32_t id = in.u32();
    const std::uint8_t type = in.u8();
    // The type byte decides whether a rebinding id follows, so it is read first.
    const std::uint32_t rebind_to = type == 2 ? in.u32() : 0;
    if (!in.at_end()) return refused();
    auto& categories = s.product_db.categories;
    if (!categories.count(id)) return {category_not_found, {}};
    // Unknown id is checked before the rebind target; no PLU is actually rebound, the request is
    // only logged.
    if (type == 2 && (rebind_to == id || !categories.count(rebind_to))) return {rebind_category_not_found, {}};
    categories.erase(id);
    s.product_db.category_deletes.push_back({id, type, rebind_to});
    return {};
}

answer get_packer(scale_state& s, const bytes& d) {
    wire::reader in(d);
    const std::uint32_t id = in.u32();
    if (!in.at_end()) return refused();
    auto it = s.product_db.packers.find(id);
    if (it == s.product_db.packers.end()) return {packer_not_found, {}};
    bytes out;
    // Answers the id and counted name; the password is never sent back.
    wire::put_u32(out, id);
    wire::put_counted(out, it->second.name);
    return {status::ok, out};
}

// [u32 id][u16 n][name], then [u16 m][password] when a password is set.
answer set_packer(scale_state& s, const bytes& d) {
    wire::reader in(d);
    const std::uint32_t id = in.u32();
    packer_record p;
    p.name = in.counted();
    // Any bytes after the name are read as a password, so even a zero-length one sets
    // has_password.
    if (in.ok() && in.left() > 0) {
        p.has_password = true;
        p.password = in.counted();
    }
    if (!in.at_end()) return refused();
    // Replaces any packer already stored under this id.
    s.product_db.packers[id] = std::move(p);
    return {};
}

answer delete_packer(scale_state& s, const bytes& d) {
    wire::reader in(d);
    const std::uint32_t id = in.u32();
    if (!in.at_end()) return refused();
    // erase returns how many were removed, so 0 means the id was absent.
    if (!s.product_db.packers.erase(id)) return {packer_not_found, {}};
    return {};
}

}  // namespace

const std::vector<command>& product_db_commands() {
    static const std::vector<command> rows = {
        {0x18, "clear_db_products_and_messages", true, clear_all},
        {0xB9, "clear_db_products", true, clear_products},
        {0xBA, "clear_db_messages", true, clear_messages},
        {0xFF11, "clear_marking_codes", true, clear_marking_codes},
        {0x5A, "get_plu_by_code", true, get_plu_by_code},
        {0x54, "delete_plu_data", true, delete_plu_data},
        {0xD1, "get_messages_count", true, get_messages_count},
        {0xBB, "get_strings_count_in_message", true, get_strings_count_in_message},
        {0xFF0F, "delete_product", true, delete_product},
        {0xFF14, "create_json_items_file", true, create_json_items_file},
        {0xFF15, "get_json_items_file_status", true, get_json_items_file_status},
        {0xFF25, "delete_category", true, delete_category},
        {0xFF08, "get_packer", true, get_packer},
        {0xFF09, "set_packer", true, set_packer},
        {0xFF0A, "delete_packer", true, delete_packer},
    };
    return rows;
}

}  // namespace emu
