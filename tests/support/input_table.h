#pragma once
// Input parameters as table data, so that cases of a command can be rows instead of code.

#include <string>
#include <vector>

#include "support/device_access.h"
#include "utils/device_utils.h"

namespace fixture {

struct input {
    enum class kind { integer, text, bytes } k;
    ParamType p;
    int i = 0;
    std::string s;  // UTF-8
    byte_buffer b;
};
inline input int_in(ParamType p, int v) { return {input::kind::integer, p, v, {}, {}}; }
inline input str_in(ParamType p, std::string v) { return {input::kind::text, p, 0, std::move(v), {}}; }
inline input bytes_in(ParamType p, byte_buffer v) { return {input::kind::bytes, p, 0, {}, std::move(v)}; }
using inputs = std::vector<input>;

// Writes every input of a row into the device's input map.
inline void apply(device& d, const inputs& list) {
    for (const input& in : list) {
        switch (in.k) {
            case input::kind::integer: dev_access::set_int(d, in.p, dev_access::inputs(d), in.i); break;
            case input::kind::text: dev_access::set_string(d, in.p, dev_access::inputs(d), device_utils::wstr(in.s)); break;
            case input::kind::bytes: dev_access::set_bytes(d, in.p, dev_access::inputs(d), in.b); break;
        }
    }
}

}  // namespace fixture
