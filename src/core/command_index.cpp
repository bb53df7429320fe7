// The index over every area's command rows, built once.

#include <cstdio>
#include <unordered_map>

#include "core/command_ids.h"
#include "core/command_table.h"

namespace {

struct index {
    std::vector<const command_row*> rows;
    std::unordered_map<CommandType, const command_row*> by_number;
    std::unordered_map<CommandType, const char*> names;
};

const index& the_index() {
    static const index built = [] {
        index i;
#define PL_COMMAND(number, name) i.names.emplace(number, #name);
#include "core/commands.def"
#undef PL_COMMAND
        for (const command_table* t :
             {&core_commands(), &scale_info_commands(), &settings_commands(), &file_commands(), &camera_commands(),
              &record_commands(), &product_db_commands(), &barcode_commands(), &label_commands(), &shop_commands(),
              &layout_commands()})
            for (const command_row& r : *t) {
                // A number in two areas, or one the list does not name, is a table error: fail at once.
                if (!i.by_number.emplace(r.number, &r).second || !i.names.count(r.number)) {
                    std::fprintf(stderr, "command table error at %d\n", r.number);
                    std::abort();
                }
                i.rows.push_back(&r);
            }
        return i;
    }();
    return built;
}

}  // namespace

const command_row* find_command(CommandType number) {
    auto it = the_index().by_number.find(number);
    return it == the_index().by_number.end() ? nullptr : it->second;
}

const std::vector<const command_row*>& all_commands() { return the_index().rows; }

const char* command_name(CommandType number) {
    auto it = the_index().names.find(number);
    return it == the_index().names.end() ? nullptr : it->second;
}
