#pragma once

#include <cstddef>
#include <map>
#include <vector>

// Reverse map of a 256-entry code page: character -> byte. A character listed twice maps to its last byte.
class convertor {
public:
    explicit convertor(const std::vector<wchar_t>& table);
    const std::map<wchar_t, std::byte>& map() const { return map_; }

private:
    std::map<wchar_t, std::byte> map_;
};
