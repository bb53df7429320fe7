// The index over the core's and every registered area's command rows, built at the first lookup.
// Nothing here is destroyed at exit: a call on another thread may still look a command up.

#include <unordered_map>

#ifndef _WIN32
#include <pthread.h>
#endif

#include "core/command_ids.h"
#include "core/command_table.h"
#include "core/numbered_registry.h"

namespace {

// The names come from the list alone, so naming a number never closes the registration.
const std::unordered_map<CommandType, const char*>& the_names() {
    static const auto& names = *new std::unordered_map<CommandType, const char*>([] {
        std::unordered_map<CommandType, const char*> n;
#define PL_COMMAND(number, name) n.emplace(number, #name);
#include "core/commands.def"
#undef PL_COMMAND
        return n;
    }());
    return names;
}

// A row whose number the list does not name is a table error as much as a number in two areas.
bool named(CommandType number) { return the_names().count(number) != 0; }

numbered_registry<command_row>& the_registry() {
    static auto& r = *new numbered_registry<command_row>("command table", core_commands, named);
    return r;
}

// Both made while the library loads: a child of fork must never wait for a construction that another
// thread of the parent had begun.
[[maybe_unused]] const auto& names_at_load = the_names();
[[maybe_unused]] const auto& registry_at_load = the_registry();
[[maybe_unused]] const bool index_fork_ready = (keep_command_index_usable_over_fork(), true);

}  // namespace

void keep_command_index_usable_over_fork() {
#ifndef _WIN32
    static const int registered = ::pthread_atfork([] { the_registry().lock(); }, [] { the_registry().unlock(); },
                                                   [] { the_registry().unlock(); });
    (void)registered;
#endif
}

void register_commands(const command_table& rows) { the_registry().add(rows); }

const command_row* find_command(CommandType number) { return the_registry().find(number); }

const std::vector<const command_row*>& all_commands() { return the_registry().all(); }

const char* command_name(CommandType number) {
    auto it = the_names().find(number);
    return it == the_names().end() ? nullptr : it->second;
}
