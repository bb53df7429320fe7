// What a scale remembers of: the product database: JSON items, categories, packers.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "emu_bytes.h"

namespace emu {

struct packer_record {
    bytes name;
    bool has_password = false;
    bytes password;
};

struct product_db_state {
    // Clearing requests carried out: their opcode (FF 11 written 0xFF11) and their data.
    std::vector<std::pair<std::uint16_t, bytes>> clears;
    // Item codes whose marking codes were cleared.
    std::vector<std::uint32_t> cleared_marking_codes;

    // Categories the scale knows; a deleted one is gone, its products moved when it is rebound.
    std::set<std::uint32_t> categories;
    // Deletions carried out: category, delete type, rebinding category (0 when none was sent).
    struct category_delete {
        std::uint32_t id;
        std::uint8_t type;
        std::uint32_t rebind_to;
    };
    std::vector<category_delete> category_deletes;

    std::map<std::uint32_t, packer_record> packers;

    // The scale's own JSON items file: how many status requests still answer 172 after a build
    // starts, and how many builds were asked for.
    int items_build_busy_answers = 2;
    int items_build_left = 0;
    int items_builds = 0;
};

}  // namespace emu
