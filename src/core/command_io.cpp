// The index over every area's description of its commands' parameters.

#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "core/command_io.h"

const std::vector<command_io>& core_io();
const std::vector<command_io>& services_io();
const std::vector<command_io>& products_io();
const std::vector<command_io>& labels_io();

namespace {

struct io_index {
    std::vector<command_io> all;
    std::unordered_map<CommandType, std::size_t> at;
};

const io_index& the_index() {
    static const io_index built = [] {
        io_index i;
        for (const auto* list : {&core_io(), &services_io(), &products_io(), &labels_io()})
            for (const command_io& io : *list) {
                // A number described twice is a table error: fail at once.
                if (!i.at.emplace(io.number, i.all.size()).second) {
                    std::fprintf(stderr, "command description error at %d\n", io.number);
                    std::abort();
                }
                i.all.push_back(io);
            }
        return i;
    }();
    return built;
}

}  // namespace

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
