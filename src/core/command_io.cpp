// The descriptions held by the command rows, and the names of the kinds of value.

#include "core/command_io.h"
#include "core/command_table.h"

// A row counts as described only when its io.doc is set, so a number without a row and a row whose
// description is empty (as an internal request's is) both give nullptr.
const command_io* find_io(CommandType number) {
    const command_row* row = find_command(number);
    return row && row->io.doc ? &row->io : nullptr;
}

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
    // Reached only for a value outside the enumerators, such as one cast from an integer; it gives
    // an empty name, not nullptr.
    return "";
}
