/*
 * Keeps one parameter value behind a common base, so a single map can hold ints, byte arrays and
 * wide strings under parameter numbers. A reader calls get_type to learn which kind it found
 * before casting to the matching class. Each class answers get_type from its own constant member,
 * fixed at construction.
 */
#pragma once
// Parameter values and the maps that hold them.

#include <map>
#include <memory>
#include <string>

#include "base/types.h"

class param_base {
public:
    // Virtual, because the map's unique_ptr deletes each value through the base pointer.
    virtual ~param_base() = default;
    virtual DataType get_type() const = 0;
};

class param_int : public param_base {
public:
    explicit param_int(std::int32_t v) : value(v) {}
    DataType get_type() const override { return type; }
    std::int32_t value;
    const DataType type = DataType::Int;
};

class param_bytearray : public param_base {
public:
    explicit param_bytearray(byte_buffer v) : value(std::move(v)) {}
    DataType get_type() const override { return type; }
    byte_buffer value;
    const DataType type = DataType::ByteArray;
};

class param_string : public param_base {
public:
    explicit param_string(std::wstring v) : value(std::move(v)) {}
    DataType get_type() const override { return type; }
    std::wstring value;
    const DataType type = DataType::String;
};

using param_map = std::map<ParamType, std::unique_ptr<param_base>>;
