// The index over the core's and every registered area's description of its commands' parameters.

#include "core/command_io.h"
#include "core/numbered_registry.h"

// The core's own descriptions (connections, the scale list, results, versions, stop).
const std::vector<command_io>& core_io();

namespace {

numbered_registry<command_io>& the_registry() {
    static numbered_registry<command_io> r("command description", core_io);
    return r;
}

}  // namespace

void register_descriptions(const std::vector<command_io>& list) { the_registry().add(list); }

const command_io* find_io(CommandType number) { return the_registry().find(number); }

const std::vector<const command_io*>& all_io() { return the_registry().all(); }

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
