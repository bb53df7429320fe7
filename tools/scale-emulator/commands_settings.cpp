// Scale settings, screen messages and scenarios.
#include <algorithm>

#include "commands.h"
#include "wire.h"

namespace emu {
namespace {

constexpr std::uint8_t in_progress = 172;
// Status byte that encrypt_status answers with while polls of the busy countdown remain. It goes
// where the other handlers put a status value.
constexpr std::size_t clock_size = 3;
// edit_password accepts exactly this many bytes and no other length.
constexpr std::size_t new_password_size = 4;
// Date formats 0, 1 and 2 are accepted, and any larger byte is rejected.
constexpr std::uint8_t max_date_format = 2;

// Turns a stored three-byte date or time into a reply payload.
bytes of(const std::array<std::uint8_t, 3>& a) { return bytes(a.begin(), a.end()); }

// Copies clock_size bytes from offset from into to. The copy checks no bounds, so callers must
// first make sure that data holds from + 3 bytes.
void store(std::array<std::uint8_t, 3>& to, const bytes& data, std::size_t from) {
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(from), clock_size, to.begin());
}

// Exactly three bytes are accepted. Any other length returns invalid_value and leaves the time as
// it was. Success returns a default answer with no payload.
answer set_time(scale_state& s, const bytes& data) {
    if (data.size() != clock_size) return {status::invalid_value, {}};
    store(s.record.time, data, 0);
    return {};
}

// Three bytes set the date; six set the date and the time of day.
answer set_date(scale_state& s, const bytes& data) {
    // Lengths 4 and 5 fail here as well as 0, so nothing is stored unless the whole request has a
    // valid size.
    if (data.size() != clock_size && data.size() != 2 * clock_size) return {status::invalid_value, {}};
    store(s.record.date, data, 0);
    // With six bytes d1 d2 d3 t1 t2 t3, the first three go to the date and the last three to the
    // time.
    if (data.size() == 2 * clock_size) store(s.record.time, data, clock_size);
    return {};
}

// The request data is ignored. The reply is the three stored bytes exactly as set_time or set_date
// left them.
answer get_time(scale_state& s, const bytes&) { return {status::ok, of(s.record.time)}; }
answer get_date(scale_state& s, const bytes&) { return {status::ok, of(s.record.date)}; }

answer set_date_format(scale_state& s, const bytes& data) {
    // Short-circuit order matters: an empty payload fails the size test before data[0] is read.
    if (data.size() != 1 || data[0] > max_date_format) return {status::invalid_value, {}};
    s.record.date_format = data[0];
    return {};
}

answer edit_password(scale_state& s, const bytes& data) {
    if (data.size() != new_password_size) return {status::invalid_value, {}};
    // The four bytes are stored through decode_1251. The counter rises only for accepted edits, so
    // rejected lengths leave both the password and the count unchanged.
    s.password = decode_1251(data);
    ++s.settings.password_changes;
    return {};
}

// The one-byte settings: one setter and one getter over a member each.
template <std::uint8_t settings_state::*field>
answer set_byte(scale_state& s, const bytes& data) {
    // The member pointer picks which settings byte is used. Each instantiation is therefore a
    // separate handler in the table, sharing this one-byte rule.
    if (data.size() != 1) return {status::invalid_value, {}};
    s.settings.*field = data[0];
    return {};
}

template <std::uint8_t settings_state::*field>
answer get_byte(scale_state& s, const bytes&) {
    return {status::ok, {s.settings.*field}};
}

answer show_message(scale_state& s, const bytes& data) {
    // Layout: one duration byte, then a counted title, then a counted text.
    wire::reader in(data);
    screen_message m;
    m.duration = in.u8();
    m.title = in.counted();
    m.text = in.counted();
    // Bytes left after the text reject the request before anything is stored. The screen, the
    // counter and the callback then stay untouched.
    if (!in.at_end()) return {status::invalid_value, {}};
    s.settings.screen = m;
    ++s.settings.screen_messages;
    // The callback is optional and is called only when set. It runs after the state is updated, so
    // s already holds the new screen.
    if (s.settings.on_screen) s.settings.on_screen(m);
    return {};
}

// [n][n bytes]: the one shape of a scenario sent to the scale.
bool scenario_of(const bytes& data, bytes& out) {
    wire::reader in(data);
    const std::uint8_t n = in.u8();
    out = in.take(n);
    // Only an exact fit passes. For example, 03 aa bb cc succeeds, while 03 aa bb cc dd leaves a
    // byte over and fails.
    return in.at_end();
}

answer set_scenario(scale_state& s, const bytes& data) {
    bytes scenario;
    if (!scenario_of(data, scenario)) return {status::invalid_value, {}};
    // Every accepted scenario is appended, so sent_scenarios keeps them all in arrival order,
    // duplicates included.
    s.settings.sent_scenarios.push_back(scenario);
    return {};
}

answer encrypt_scenario(scale_state& s, const bytes& data) {
    bytes scenario;
    if (!scenario_of(data, scenario)) return {status::invalid_value, {}};
    // A new scenario replaces the stored one and restarts the busy countdown. A second request
    // during a countdown therefore starts it over.
    s.settings.encrypted = scenario;
    s.settings.encrypt_polls_left = s.settings.encrypt_busy_polls;
    return {};
}

answer encrypt_status(scale_state& s, const bytes&) {
    // Every poll is counted, whether or not it is answered as busy.
    ++s.settings.encrypt_status_polls;
    // For example, with encrypt_busy_polls 2, the polls after an encrypt answer in_progress, then
    // in_progress, then the default answer from then on.
    if (s.settings.encrypt_polls_left > 0) {
        --s.settings.encrypt_polls_left;
        return {in_progress, {}};
    }
    return {};
}

// The next part of the list: total, count, then the entries; after the last part the next request
// starts again from the first.
answer scenarios_list(scale_state& s, const bytes&) {
    settings_state& st = s.settings;
    // Scripted parts take precedence and are each sent once, in queue order. While the queue is
    // not empty, next_scenario does not move.
    if (!st.scripted_list_parts.empty()) {
        answer a{status::ok, st.scripted_list_parts.front()};
        st.scripted_list_parts.pop_front();
        return a;
    }
    // from is clamped so that a list shorter than next_scenario gives a count of 0 instead of
    // reading past the end.
    const std::size_t from = std::min(st.next_scenario, st.scenarios.size());
    // A scenarios_per_part of 0 is treated as 1. For example, 5 scenarios at 2 per part give parts
    // of 2, 2 and 1, starting at 0, 2 and 4.
    const std::size_t count = std::min(std::max<std::size_t>(st.scenarios_per_part, 1), st.scenarios.size() - from);
    bytes out;
    // The first field is the size of the whole list, not of this part.
    wire::put_u16(out, static_cast<std::uint16_t>(st.scenarios.size()));
    wire::put_u16(out, static_cast<std::uint16_t>(count));
    for (std::size_t i = from; i < from + count; ++i) {
        const scenario& e = st.scenarios[i];
        // Each entry is a state byte, a length byte and the name, then a length byte and the
        // description.
        wire::put_u8(out, e.state);
        wire::put_u8(out, static_cast<std::uint8_t>(e.name.size()));
        out.insert(out.end(), e.name.begin(), e.name.end());
        wire::put_u8(out, static_cast<std::uint8_t>(e.description.size()));
        out.insert(out.end(), e.description.begin(), e.description.end());
    }
    // After the part starting at 4 reaches the fifth and last entry, the position goes back to 0.
    // An empty list gives count 0 and stays at 0.
    st.next_scenario = from + count >= st.scenarios.size() ? 0 : from + count;
    return {status::ok, out};
}

}  // namespace

// Each row holds the opcode, its name, a flag and the handler. Two-byte opcodes begin with FF. The
// table is built once, on the first call, and every caller gets the same one.
const std::vector<command>& settings_commands() {
    static const std::vector<command> rows = {
        {0x21, "set_time", true, set_time},
        {0x22, "set_date", true, set_date},
        {0x24, "set_date_format", true, set_date_format},
        {0x16, "edit_password", true, edit_password},
        {0x2A, "get_time", false, get_time},
        {0x2B, "get_date", false, get_date},
        {0x2E, "get_scenarios_list", true, scenarios_list},
        {0x2F, "set_scenario", true, set_scenario},
        {0xB6, "get_logging", true, get_byte<&settings_state::logging_type>},
        {0xB7, "set_logging", true, set_byte<&settings_state::logging_type>},
        {0xFF03, "get_scale_language", true, get_byte<&settings_state::language_code>},
        {0xFF04, "set_scale_language", true, set_byte<&settings_state::language_code>},
        {0xFF05, "show_message_on_scale", true, show_message},
        {0xFF39, "encrypt_scenario", true, encrypt_scenario},
        {0xFF40, "encrypt_scenario_status", true, encrypt_status},
        {0xFF62, "get_data_processing_method", true, get_byte<&settings_state::data_processing_method>},
        {0xFF63, "set_data_processing_method", true, set_byte<&settings_state::data_processing_method>},
    };
    return rows;
}

}  // namespace emu
