#pragma once
// The barcode structure masks a product takes from its structure number when it brings no
// structure of its own. Letters: P prefix, N item code, Q quantity (weight or pieces), C check digit.

#include <string>

namespace labels {

struct barcode_mask_row {
    int format;  // BCFormat
    const char* mask;
};

// One row per structure number; 0 stands for "no structure" and has the empty mask.
inline constexpr barcode_mask_row barcode_masks[] = {
    {0, ""},
    {6, "PPNNNNNNQQQQC"},
    {7, "PPNNNNNQQQQQC"},
    {8, "PPNNNNQQQQQQC"},
    {9, "PNNNNNNQQQQQC"},
    {15, "NNNNNNNQQQQQC"},
    {255, "STATIC"},
};

// The mask of a structure number, or nullptr when the table has no row for it.
const char* barcode_mask(int format);

}  // namespace labels
