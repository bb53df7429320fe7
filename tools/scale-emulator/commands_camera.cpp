// Recognition camera, statistics and the live weight.
#include "commands.h"
#include "wire.h"

namespace emu {
namespace {

// Status code for a prediction poll that comes before any start_prediction.
constexpr std::uint8_t recognition_not_started = 193;
// First payload byte of a status reply while work is still going on.
constexpr std::uint8_t in_preparation = 1;
// Reset status value whose reply also carries the error text.
constexpr std::uint8_t reset_failed = 3;

bytes text_bytes(const std::string& s) { return bytes(s.begin(), s.end()); }

// Needs exactly four bytes. It stores them and arms a countdown, so the next
// recognition_running_polls status polls answer in_preparation.
answer start_prediction(scale_state& s, const bytes& data) {
    if (data.size() != 4) return {status::invalid_value, {}};
    camera_state& c = s.camera;
    c.last_start = data;
    c.recognition_started = true;
    c.recognition_polls_left = c.recognition_running_polls;
    return {};
}

answer prediction_status(scale_state& s, const bytes&) {
    camera_state& c = s.camera;
    // recognition_started is never cleared here, so after one start every later poll reaches the
    // countdown or the result.
    if (!c.recognition_started) return {recognition_not_started, {}};
    ++c.recognition_polls;
    if (c.recognition_polls_left > 0) {
        --c.recognition_polls_left;
        return {status::ok, {in_preparation}};
    }
    // Once the countdown is spent, each poll answers 0 followed by the counted result text. With
    // two running polls, polls one and two answer 1, and every later poll answers the result.
    bytes out{0};
    wire::put_counted(out, text_bytes(c.recognition_result));
    return {status::ok, out};
}

answer confirm_item(scale_state& s, const bytes& data) {
    wire::reader in(data);
    // The item is a four-byte value; a shorter request or any trailing byte is refused.
    const std::uint32_t item = in.u32();
    if (!in.at_end()) return {status::invalid_value, {}};
    s.camera.confirmed_item = item;
    ++s.camera.confirmations;
    return {};
}

answer factory_reset(scale_state& s, const bytes&) {
    ++s.camera.resets;
    // A reset request restarts the scripted status sequence from its first entry.
    s.camera.reset_polls = 0;
    return {};
}

answer factory_reset_status(scale_state& s, const bytes&) {
    camera_state& c = s.camera;
    const auto& seq = c.reset_statuses;
    // Each poll takes the next entry of reset_statuses and repeats the last entry once the list
    // runs out; an empty list always answers 0. With {1, 1, 3}, the polls give 1, 1, 3, 3 and so
    // on.
    const std::size_t at = static_cast<std::size_t>(c.reset_polls++);
    const std::uint8_t st = seq.empty() ? 0 : seq[at < seq.size() ? at : seq.size() - 1];
    bytes out{st};
    // Only the failed status adds the counted error text after the status byte.
    if (st == reset_failed) wire::put_counted(out, text_bytes(c.reset_error_text));
    return {status::ok, out};
}

answer json_statistic(scale_state& s, const bytes& data) {
    wire::reader in(data);
    const bytes json = in.counted();
    if (!in.at_end()) return {status::invalid_value, {}};
    camera_state& c = s.camera;
    // The JSON is kept as text so that the file handed out for 0xFF31 can embed it.
    c.statistic_request.assign(json.begin(), json.end());
    ++c.json_statistic_requests;
    // JSON and archive statistics share one polls setting but count down separately.
    c.json_statistic_polls_left = c.statistic_running_polls;
    return {};
}

answer archive_statistic(scale_state& s, const bytes& data) {
    // The archive request must be exactly two bytes.
    if (data.size() != 2) return {status::invalid_value, {}};
    camera_state& c = s.camera;
    c.archive_request = data;
    ++c.archive_statistic_requests;
    c.archive_statistic_polls_left = c.statistic_running_polls;
    return {};
}

// Answers in_preparation while the countdown lasts, then 0 on every later poll until a new request
// arms it again.
answer statistic_status(int& polls_left) {
    if (polls_left > 0) {
        --polls_left;
        return {status::ok, {in_preparation}};
    }
    return {status::ok, {0}};
}

answer json_statistic_status(scale_state& s, const bytes&) { return statistic_status(s.camera.json_statistic_polls_left); }
answer archive_statistic_status(scale_state& s, const bytes&) {
    return statistic_status(s.camera.archive_statistic_polls_left);
}

answer weight(scale_state& s, const bytes&) {
    ++s.camera.weight_requests;
    bytes out;
    // The weight is converted through int32 first, so a negative value is sent as its
    // two's-complement bits. Tare follows as a u32 and the device mode as a single byte.
    wire::put_u32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(s.record.weight)));
    wire::put_u32(out, s.record.tare);
    wire::put_u8(out, s.record.weight_device_mode);
    return {status::ok, out};
}

}  // namespace

const std::vector<command>& camera_commands() {
    // weight is the only row here that is served without the password part.
    static const std::vector<command> rows = {
        {0xFF22, "start_prediction", true, start_prediction},
        {0xFF23, "get_prediction_status", true, prediction_status},
        {0xFF24, "confirm_item_after_prediction", true, confirm_item},
        {0xFF43, "vistrel_factory_reset", true, factory_reset},
        {0xFF59, "get_vistrel_factory_reset_status", true, factory_reset_status},
        {0xFF29, "create_json_prediction_statistic", true, json_statistic},
        {0xFF30, "get_json_prediction_statistic_status", true, json_statistic_status},
        {0xFF32, "create_archive_prediction_statistic", true, archive_statistic},
        {0xFF33, "get_archive_prediction_statistic_status", true, archive_statistic_status},
        {0xFF41, "weight", false, weight},
    };
    return rows;
}

}  // namespace emu
