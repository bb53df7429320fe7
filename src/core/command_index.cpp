// The index over the core's and every registered area's command rows, built at the first lookup.

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "core/command_ids.h"
#include "core/command_table.h"

namespace {

struct index {
    std::vector<const command_row*> rows;
    std::unordered_map<CommandType, const command_row*> by_number;
};

// The names come from the list alone, so naming a number never closes the registration.
const std::unordered_map<CommandType, const char*>& the_names() {
    static const std::unordered_map<CommandType, const char*> names = [] {
        std::unordered_map<CommandType, const char*> n;
#define PL_COMMAND(number, name) n.emplace(number, #name);
#include "core/commands.def"
#undef PL_COMMAND
        return n;
    }();
    return names;
}

struct registry {
    std::mutex mutex;
    std::vector<const command_table*> tables;
    bool built = false;
};

registry& the_registry() {
    static registry r;
    return r;
}

[[noreturn]] void table_error(const char* what, int number) {
    std::fprintf(stderr, "command table error: %s %d\n", what, number);
    std::abort();
}

const index& the_index() {
    static const index built = [] {
        index i;
        registry& reg = the_registry();
        std::lock_guard<std::mutex> lock(reg.mutex);
        reg.built = true;
        std::vector<const command_table*> tables{&core_commands()};
        tables.insert(tables.end(), reg.tables.begin(), reg.tables.end());
        for (const command_table* t : tables)
            for (const command_row& r : *t) {
                // A number in two areas, or one the list does not name, is a table error: fail at once.
                if (!i.by_number.emplace(r.number, &r).second || !the_names().count(r.number)) table_error("at", r.number);
                i.rows.push_back(&r);
            }
        return i;
    }();
    return built;
}

}  // namespace

void register_commands(const command_table& rows) {
    registry& reg = the_registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    for (const command_table* t : reg.tables)
        if (t == &rows) return;
    // Rows added after the index was built would be missing from it without a sign.
    if (reg.built) table_error("registered after the first lookup, first row", rows.empty() ? 0 : rows.front().number);
    reg.tables.push_back(&rows);
}

const command_row* find_command(CommandType number) {
    auto it = the_index().by_number.find(number);
    return it == the_index().by_number.end() ? nullptr : it->second;
}

const std::vector<const command_row*>& all_commands() { return the_index().rows; }

const char* command_name(CommandType number) {
    auto it = the_names().find(number);
    return it == the_names().end() ? nullptr : it->second;
}
