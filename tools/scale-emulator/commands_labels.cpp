// Label formats, label documents, pictures and printing.
#include <algorithm>
#include <cctype>
#include <string>

#include "commands.h"
#include "wire.h"

namespace emu {
namespace {

// Formats 0 through 250 pass set_format; 251 and above are refused and the stored field is left as
// it was.
constexpr std::uint8_t max_format = 250;
// Picture numbers 0 through 10 are accepted by load_line_data and get_picture_size; anything
// higher is refused.
constexpr std::uint8_t max_picture = 10;
// Every load_line_data call carries exactly this many line bytes, so pack n covers bytes (n-1)*100
// up to n*100-1 of the picture.
constexpr std::size_t pack_size = 100;

// The member pointer picks one of the labels_state format fields, so one function serves all four
// get commands; it takes no payload and answers that field as a single byte.
template <std::uint8_t labels_state::*kind>
answer get_format(scale_state& s, const bytes& data) {
    if (!data.empty()) return {status::invalid_value, {}};
    return {status::ok, {s.labels.*kind}};
}

// The payload is a single format byte; trailing bytes or a value above max_format are refused
// before the chosen field is written.
template <std::uint8_t labels_state::*kind>
answer set_format(scale_state& s, const bytes& data) {
    wire::reader in(data);
    std::uint8_t format = in.u8();
    if (!in.at_end() || format > max_format) return {status::invalid_value, {}};
    s.labels.*kind = format;
    return {};
}

// Nothing is rendered: an accepted request only bumps labels_printed, and a request with a payload
// is refused without being counted.
answer print_label(scale_state& s, const bytes& data) {
    if (!data.empty()) return {status::invalid_value, {}};
    ++s.labels.labels_printed;
    return {};
}

// Payload is [u8 delete flag][counted path]; each accepted request is appended, so printing the
// same file twice leaves two entries.
answer print_file(scale_state& s, const bytes& data) {
    wire::reader in(data);
    printed_file f;
    f.delete_after = in.u8();
    bytes path = in.counted();
    if (!in.at_end()) return {status::invalid_value, {}};
    f.path.assign(path.begin(), path.end());
    s.labels.printed_files.push_back(f);
    return {};
}

answer print_product_label(scale_state& s, const bytes& data) {
    wire::reader in(data);
    product_print p;
    p.kind = in.u8();
    p.value = in.u32();
    // Kinds 0, 1 and 2 are accepted; the request is only recorded in product_prints.
    if (!in.at_end() || p.kind > 2) return {status::invalid_value, {}};
    s.labels.product_prints.push_back(p);
    return {};
}

// [width][height][picture][pack number][100 bytes]; pack 1 starts the picture afresh.
answer load_line_data(scale_state& s, const bytes& data) {
    wire::reader in(data);
    std::uint8_t width = in.u8(), height = in.u8(), number = in.u8(), pack = in.u8();
    bytes lines = in.take(pack_size);
    if (!in.at_end() || number > max_picture || pack == 0) return {status::invalid_value, {}};
    // Indexing creates the picture on its first pack, so a picture can start with any pack number.
    picture& p = s.labels.pictures[number];
    // Pack 1 wipes earlier lines and the pack counter, so a reload does not keep the tail of a
    // longer earlier picture.
    if (pack == 1) p = picture{};
    p.width = width;
    p.height = height;
    // Example: pack 3 gives at = 200, so lines must hold 300 bytes and bytes 200 to 299 are
    // overwritten.
    const std::size_t at = (pack - 1u) * pack_size;
    // The buffer only grows: resending a lower pack keeps later packs already loaded.
    if (p.lines.size() < at + pack_size) p.lines.resize(at + pack_size);
    std::copy(lines.begin(), lines.end(), p.lines.begin() + static_cast<std::ptrdiff_t>(at));
    // packs counts calls since the last pack 1, not distinct packs: sending pack 2 twice counts
    // two.
    ++p.packs;
    return {};
}

answer get_picture_size(scale_state& s, const bytes& data) {
    wire::reader in(data);
    std::uint8_t number = in.u8();
    if (!in.at_end() || number > max_picture) return {status::invalid_value, {}};
    auto it = s.labels.pictures.find(number);
    // A picture never loaded answers width and height 0 instead of an error.
    if (it == s.labels.pictures.end()) return {status::ok, {0, 0}};
    return {status::ok, {it->second.width, it->second.height}};
}

answer set_scale_number(scale_state& s, const bytes& data) {
    wire::reader in(data);
    std::uint8_t number = in.u8();
    // Only 1 through 99 are stored; 0 and 100 and above are refused.
    if (!in.at_end() || number < 1 || number > 99) return {status::invalid_value, {}};
    s.record.scales_number = number;
    return {};
}

// The format number the document names: the digits of its "labelFormatType" string; -1 without one.
int format_of(const bytes& document) {
    const std::string text(document.begin(), document.end());
    const std::string key = "\"labelFormatType\"";
    std::size_t at = text.find(key);
    if (at == std::string::npos) return -1;
    at = text.find('"', at + key.size());
    if (at == std::string::npos) return -1;
    int value = 0, digits = 0;
    for (std::size_t i = at + 1; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && digits < 4; ++i, ++digits)
        value = value * 10 + (text[i] - '0');
    // digits == 0 rejects an empty or non-numeric value; the size test keeps text[at + 1 + digits]
    // inside the string.
    if (digits == 0 || at + 1 + static_cast<std::size_t>(digits) >= text.size() || text[at + 1 + digits] != '"') return -1;
    return value;
}

answer set_json_label_data(scale_state& s, const bytes& data) {
    wire::reader in(data);
    bytes document = in.counted();
    if (!in.at_end()) return {status::invalid_value, {}};
    const int format = format_of(document);
    // format_of can return up to 9999, so values above 255 are refused here before the narrowing
    // cast.
    if (format < 0 || format > 255) return {status::invalid_value, {}};
    // The document is kept whole and replaces any earlier one stored under the same format.
    s.labels.documents[static_cast<std::uint8_t>(format)] = std::move(document);
    return {};
}

// A format without a document answers an empty one.
answer get_json_label_data(scale_state& s, const bytes& data) {
    wire::reader in(data);
    std::uint8_t format = in.u8();
    if (!in.at_end()) return {status::invalid_value, {}};
    auto it = s.labels.documents.find(format);
    bytes out;
    // The answer uses the same counted framing that set_json_label_data reads.
    wire::put_counted(out, it == s.labels.documents.end() ? bytes{} : it->second);
    return {status::ok, out};
}

}  // namespace

// The table is built on first call and shared afterwards; the four get/set pairs for default
// formats reuse the two templates with different fields.
const std::vector<command>& labels_commands() {
    static const std::vector<command> rows = {
        {0xC0, "load_line_data", true, load_line_data},
        {0x70, "get_default_format_label", true, get_format<&labels_state::format_label>},
        {0x71, "set_default_format_label", true, set_format<&labels_state::format_label>},
        {0x44, "print_label", true, print_label},
        {0xFF18, "send_json_label_data", true, set_json_label_data},
        {0xFF19, "get_json_label_data", true, get_json_label_data},
        {0x25, "set_scale_number", true, set_scale_number},
        {0xC5, "get_picture_size", true, get_picture_size},
        {0xFF06, "print_file", true, print_file},
        {0xFF37, "get_default_format_total_label", true, get_format<&labels_state::format_total_label>},
        {0xFF38, "set_default_format_total_label", true, set_format<&labels_state::format_total_label>},
        {0xFF42, "print_product_label", true, print_product_label},
        {0xFF46, "get_default_format_cart_total_label", true, get_format<&labels_state::format_cart_total_label>},
        {0xFF47, "set_default_format_cart_total_label", true, set_format<&labels_state::format_cart_total_label>},
        {0xFF48, "get_default_format_cart_label", true, get_format<&labels_state::format_cart_label>},
        {0xFF49, "set_default_format_cart_label", true, set_format<&labels_state::format_cart_label>},
    };
    return rows;
}

}  // namespace emu
