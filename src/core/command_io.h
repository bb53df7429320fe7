#pragma once
// What a command reads and writes: its inputs (required or optional, kind, range or allowed values,
// default, unit) and its outputs, held by the command's row. The generated Java documentation is written
// from them, and a test runs every command against them, so they stay the one description of a
// command's parameters.

#include <cstdint>
#include <string>
#include <vector>

#include "base/types.h"

// How a value travels: the Java setter it takes and, for numbers, the width it has on the wire.
enum class value_kind {
    u8,         // int, one byte on the wire
    u16,        // int, two bytes
    u24,        // int, three bytes
    u32,        // int, four bytes
    integer,    // int, used by the driver itself
    text,       // string (setStringParam)
    text_1251,  // string, sent in Windows-1251
    utf8,       // byte array holding UTF-8 text
    bytes,      // byte array
    json,       // byte array holding a JSON document (UTF-8)
    path,       // byte array holding a local path (UTF-8), placed under the driver's root folder when relative
};

// One value of an enumerated parameter (as Java sets it: a number, or a text for string parameters)
// and what it means.
struct value_meaning {
    const char* value;
    const char* meaning;
};
using value_table = std::vector<value_meaning>;

enum class need { required, optional };

struct param_in {
    ParamType p;
    need n;
    value_kind kind;
    std::int64_t min = 0;
    std::int64_t max = -1;  // below min: no range checked
    const value_table* values = nullptr;
    const char* fallback = nullptr;  // what the command uses when an optional input is absent
    const char* unit = nullptr;
    // What the command answers when this input is set with another setter than its kind's: -8, another
    // code, or 0 where the command drops it and goes on as without it (its getter logs "wrong type!").
    int wrong_kind = -8;
    const char* doc = nullptr;
    // What the command answers when this required input is absent: -7, or -104 for the commands that
    // check presence before reading.
    int absent = -7;
    // What a value outside `values` does, when the command takes it (sent as given, say); nullptr: such a
    // value is refused with -104 before anything is sent.
    const char* other_values = nullptr;
    // Taken out of the inputs once the command has read it, though its row keeps the others.
    bool taken = false;

    bool has_range() const { return max >= min; }
    param_in& range(std::int64_t lo, std::int64_t hi) { min = lo; max = hi; return *this; }
    param_in& one_of(const value_table& v) { values = &v; return *this; }
    param_in& or_else(const char* text) { fallback = text; return *this; }
    param_in& in(const char* u) { unit = u; return *this; }
    param_in& drops_wrong_kind() { wrong_kind = 0; return *this; }
    param_in& wrong_kind_gives(int code) { wrong_kind = code; return *this; }
    param_in& says(const char* text) { doc = text; return *this; }
    param_in& absent_gives(int code) { absent = code; return *this; }
    param_in& others(const char* text) { other_values = text; return *this; }
    param_in& taken_out() { taken = true; return *this; }
};

struct param_out {
    ParamType p;
    value_kind kind;
    const char* doc = nullptr;
    const value_table* values = nullptr;
    const char* unit = nullptr;
    std::size_t size = 0;  // bytes of a fixed-size byte array; 0: behind a u16 count
    // When the command writes this output at all (an empty list, another mode of the scale leaves it
    // out); nullptr: whenever the command succeeds.
    const char* when = nullptr;

    param_out& only_when(const char* text) { when = text; return *this; }
};

// A byte array of `n` bytes as it stands in the reply.
inline param_out fixed_bytes(ParamType p, std::size_t n) { return {p, value_kind::bytes, nullptr, nullptr, nullptr, n}; }

// The whole description of one command's parameters, part of its row.
struct command_io {
    std::vector<param_in> inputs;
    std::vector<param_out> outputs;
    const char* doc = nullptr;  // what the command does, one sentence
    const char* note = nullptr;  // what a caller must know beyond its outputs (its results per scale, say)
};

// What a Windows-1251 input does with a character the code page lacks: encoding it throws before the
// request is sent, and the dispatcher answers -1000. Past a field's width nothing is encoded or checked.
#define PL_LACKING_1251 "a character the code page lacks, among those sent, makes the command answer -1000 (UNEXPECTED)"
constexpr const char* lacking_1251_doc = PL_LACKING_1251 " and send nothing";

inline param_in req(ParamType p, value_kind k) { return param_in{p, need::required, k}; }
inline param_in opt(ParamType p, value_kind k) { return param_in{p, need::optional, k}; }
// `inputs` with every optional one dropped when set with another setter: the builders of a document
// read each optional field as given or empty.
inline std::vector<param_in> optionals_drop_wrong_kind(std::vector<param_in> inputs) {
    for (param_in& in : inputs)
        if (in.n == need::optional) in.drops_wrong_kind();
    return inputs;
}

// The description in the row of a number, or nullptr for a number without a row or without a description.
const command_io* find_io(CommandType number);

// What a parameter is, written once for every command that uses it.
struct param_doc {
    ParamType p;
    const char* doc;
    const char* unit = nullptr;
    const value_table* values = nullptr;
};
const param_doc* find_param_doc(ParamType p);

// Name of a kind as the documentation shows it.
const char* kind_name(value_kind k);
