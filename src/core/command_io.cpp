// The index over the core's and every registered area's description of its commands' parameters.

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "core/command_io.h"

// The core's own descriptions (connections, the scale list, results, versions, stop).
const std::vector<command_io>& core_io();

namespace {

struct io_index {
    std::vector<command_io> all;
    std::unordered_map<CommandType, std::size_t> at;
};

struct io_registry {
    std::mutex mutex;
    std::vector<const std::vector<command_io>*> lists;
    bool built = false;
};

io_registry& the_registry() {
    static io_registry r;
    return r;
}

[[noreturn]] void description_error(const char* what, int number) {
    std::fprintf(stderr, "command description error: %s %d\n", what, number);
    std::abort();
}

const io_index& the_index() {
    static const io_index built = [] {
        io_index i;
        io_registry& reg = the_registry();
        std::lock_guard<std::mutex> lock(reg.mutex);
        reg.built = true;
        std::vector<const std::vector<command_io>*> lists{&core_io()};
        lists.insert(lists.end(), reg.lists.begin(), reg.lists.end());
        for (const auto* list : lists)
            for (const command_io& io : *list) {
                // A number described twice is a table error: fail at once.
                if (!i.at.emplace(io.number, i.all.size()).second) description_error("at", io.number);
                i.all.push_back(io);
            }
        return i;
    }();
    return built;
}

}  // namespace

void register_descriptions(const std::vector<command_io>& list) {
    io_registry& reg = the_registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    for (const auto* l : reg.lists)
        if (l == &list) return;
    // Descriptions added after the index was built would be missing from it without a sign.
    if (reg.built) description_error("registered after the first lookup, first", list.empty() ? 0 : list.front().number);
    reg.lists.push_back(&list);
}

const command_io* find_io(CommandType number) {
    const io_index& i = the_index();
    auto it = i.at.find(number);
    return it == i.at.end() ? nullptr : &i.all[it->second];
}

const std::vector<command_io>& all_io() { return the_index().all; }

const char* kind_name(value_kind k) {
    switch (k) {
        case value_kind::u8: return "int, sent as one byte";
        case value_kind::u16: return "int, sent as two bytes";
        case value_kind::u24: return "int, sent as three bytes";
        case value_kind::u32: return "int, sent as four bytes";
        case value_kind::integer: return "int";
        case value_kind::text: return "string";
        case value_kind::text_1251: return "string, sent in Windows-1251";
        case value_kind::utf8: return "byte array, UTF-8 text";
        case value_kind::bytes: return "byte array";
        case value_kind::json: return "byte array, a JSON document in UTF-8";
        case value_kind::path: return "byte array, a local path in UTF-8 (relative: under the driver's root folder)";
    }
    return "";
}
