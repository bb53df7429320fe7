#pragma once
// The Windows-1251 table used for the scales' legacy texts, and its reverse map.
// Both are built once, in one unit, before any command can run, and never change.

#include <vector>

#include "utils/convertor.h"

// Entry b is the character for byte b. Control bytes and the rarer letters read as U+FF1F.
extern const std::vector<wchar_t>& codepage1251;
// The reverse map built from that table; callers encode with win1251_convertor.map().at(ch),
// which throws std::out_of_range ("map::at") for a character the table lacks.
extern const convertor& win1251_convertor;
