// Barcode prefixes and structures.
#include "commands.h"
#include "wire.h"

namespace emu {
namespace {

// Every handler here answers a malformed or out-of-range request this way, with an empty payload
// and no change to state.
answer refused() { return {status::invalid_value, {}}; }

answer get_prefix_type(scale_state& s, const bytes& d) {
    // The getters take no data, so even one extra byte is refused.
    if (!d.empty()) return refused();
    return {status::ok, {s.barcodes.prefix_type}};
}

answer set_prefix_type(scale_state& s, const bytes& d) {
    // Only prefix types 0 to 3 are stored.
    if (d.size() != 1 || d[0] > 3) return refused();
    s.barcodes.prefix_type = d[0];
    return {};
}

answer get_structure(scale_state& s, const bytes& d) {
    if (!d.empty()) return refused();
    return {status::ok, {s.barcodes.structure}};
}

answer set_structure(scale_state& s, const bytes& d) {
    if (d.size() != 1) return refused();
    const std::uint8_t v = d[0];
    // Only the structure values 6, 7, 8, 9 and 15 are accepted; any other byte is refused.
    if (v != 6 && v != 7 && v != 8 && v != 9 && v != 15) return refused();
    s.barcodes.structure = v;
    return {};
}

answer get_prefixes(scale_state& s, const bytes& d) {
    if (!d.empty()) return refused();
    const auto& p = s.barcodes.prefixes;
    // The three prefixes go out in slot order, matching the index set_prefix takes: weight goods,
    // piece goods, total label.
    return {status::ok, {p[0], p[1], p[2]}};
}

// [which: 0 weight goods, 1 piece goods, 2 total label][prefix 0..99]
answer set_prefix(scale_state& s, const bytes& d) {
    if (d.size() != 2 || d[0] > 2 || d[1] > 99) return refused();
    // d[0] is already checked to be 0..2, so the index stays inside the three slots.
    s.barcodes.prefixes[d[0]] = d[1];
    return {};
}

answer get_default_structures(scale_state& s, const bytes& d) {
    if (!d.empty()) return refused();
    bytes out;
    // The reply is the stored structure bytes behind a count, as put_counted writes them.
    wire::put_counted(out, s.barcodes.default_structures);
    return {status::ok, out};
}

answer set_default_structures(scale_state& s, const bytes& d) {
    wire::reader in(d);
    // The whole request must be one counted block; trailing bytes after it are refused and leave
    // the old structures in place.
    bytes structures = in.counted();
    if (!in.at_end()) return refused();
    s.barcodes.default_structures = std::move(structures);
    return {};
}

}  // namespace

const std::vector<command>& barcodes_commands() {
    // Every barcode command requires the password part before its data.
    static const std::vector<command> rows = {
        {0x72, "get_prefix_barcode_type", true, get_prefix_type},
        {0x73, "set_prefix_barcode_type", true, set_prefix_type},
        {0x74, "get_barcode_structure", true, get_structure},
        {0x75, "set_barcode_structure", true, set_structure},
        {0x76, "get_params_prefixes_barcode", true, get_prefixes},
        {0x77, "set_param_prefix_barcode", true, set_prefix},
        {0xFF27, "get_default_barcode_scructures", true, get_default_structures},
        {0xFF28, "set_default_barcode_scructures", true, set_default_structures},
    };
    return rows;
}

}  // namespace emu
