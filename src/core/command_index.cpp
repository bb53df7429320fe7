// The index over the core's and every registered area's command rows, built at the first lookup.

#include <unordered_map>

#include "core/command_ids.h"
#include "core/command_table.h"
#include "core/numbered_registry.h"

namespace {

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

// A row whose number the list does not name is a table error as much as a number in two areas.
bool named(CommandType number) { return the_names().count(number) != 0; }

numbered_registry<command_row>& the_registry() {
    static numbered_registry<command_row> r("command table", core_commands, named);
    return r;
}

}  // namespace

void register_commands(const command_table& rows) { the_registry().add(rows); }

const command_row* find_command(CommandType number) { return the_registry().find(number); }

const std::vector<const command_row*>& all_commands() { return the_registry().all(); }

const char* command_name(CommandType number) {
    auto it = the_names().find(number);
    return it == the_names().end() ? nullptr : it->second;
}
