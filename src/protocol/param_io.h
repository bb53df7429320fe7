#pragma once
// What the payload builder reads and the reply reader writes: the input and output parameters of the
// command that runs. The command context provides both; this layer never sees the device, nor the log:
// what it refuses it hands to the source's report.

#include <string>

#include "base/types.h"

class param_source {
public:
    // 0 and `out` written; -7 absent, -8 another kind (each with its log line).
    virtual int get_int(ParamType p, int& out) = 0;
    virtual int get_string(ParamType p, std::wstring& out) = 0;
    virtual int get_bytes(ParamType p, byte_buffer& out) = 0;
    virtual bool has(ParamType p) const = 0;
    // Why an input was refused (out of range, too long for its count), for the log of the layer above.
    virtual void report(const std::string& text) = 0;

protected:
    ~param_source() = default;
};

class param_sink {
public:
    virtual void put_int(ParamType p, int v) = 0;
    virtual void put_string(ParamType p, const std::wstring& v) = 0;
    virtual void put_bytes(ParamType p, const byte_buffer& v) = 0;

protected:
    ~param_sink() = default;
};
