#include "labels/barcode_masks.h"

#include <unordered_map>

namespace labels {

const char* barcode_mask(int format) {
    static const std::unordered_map<int, const char*> index = [] {
        std::unordered_map<int, const char*> m;
        for (const auto& row : barcode_masks) m.emplace(row.format, row.mask);
        return m;
    }();
    auto it = index.find(format);
    return it == index.end() ? nullptr : it->second;
}

}  // namespace labels
