// What a scale remembers of: files, folders and backups.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "emu_bytes.h"

namespace emu {

struct files_state {};

}  // namespace emu
