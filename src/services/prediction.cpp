// The recognition camera: recognition and its result, confirmation, factory reset, and the two
// recognition statistics the file fetch prepares on the scale before taking them over.

#include <chrono>
#include <string>
#include <thread>

#include <boost/property_tree/ptree.hpp>

#include "core/command_context.h"
#include "core/command_ids.h"
#include "core/described_command.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "log/logger.h"
#include "protocol/json_text.h"
#include "services/camera.h"
#include "utils/device_utils.h"

namespace services {
namespace {

// A requested count above 20 is not clamped to 20 but replaced by the default: 25 becomes 5, while
// 0 to 20 pass as given.
constexpr std::uint32_t max_prediction_count = 20;
constexpr std::uint32_t default_prediction_count = 5;
// Raw status bytes of the reset poll; vistrel_factory_reset maps 2 to recognition_disabled and 3
// to device_not_initialized.
constexpr unsigned reset_disabled = 2;
constexpr unsigned reset_failed = 3;

// The statistics run under the file fetch's context, so each logs its own name, not the context's.
void log_start(const std::string& name) { Logger::i("'" + name + "' start"); }
// Prefix for c.fail messages, e.g. "'get_prediction_status' error=".
std::string failure(const std::string& name) { return "'" + name + "' error="; }

// Pauses in short steps so that the stop command ends a wait at once; true when it came.
bool pause_or_stop(command_context& c, int ms) {
    // Unlike services::pause, which returns true when the time ran out, this returns true only
    // when a stop came; with ms of 0 or less it returns false at once unless a stop is already
    // pending.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!c.stop_requested()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return false;
        // Each sleep lasts at most 10 ms, so a stop is noticed within about that long.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(10)));
    }
    return true;
}

// The status byte in front of the reply's data, logged as it came.
bool read_status(reply_reader& in, unsigned& status) {
    // The byte is taken first and checked afterwards: in.ok() turns false when the reply was too
    // short, and the caller then reports in.error().
    status = in.u8();
    if (!in.ok()) return false;
    Logger::i("status = " + std::to_string(status));
    return true;
}

// A statistic's status poll: the scale's result entry stays 0 while it prepares, only the return says 172.
int statistic_status(command_context& c, CommandType request, const std::string& name, const std::string& running) {
    log_start(name);
    // Any nonzero result from the exchange ends the poll before the reply is read.
    if (int r = c.fail(c.exchange_as(request), failure(name))) return r;
    reply_reader in = c.first_reply();
    unsigned status = 0;
    if (!read_status(in, status)) return c.fail(in.error(), failure(name));
    // Status 0 means the statistic is ready; every other status is reported as err::in_progress,
    // with no data read.
    if (status == 0) return err::ok;
    Logger::i("status = " + running);
    return err::in_progress;
}

}  // namespace

int start_prediction(command_context& c) {
    c.log_start();
    std::uint32_t count = 0, confirm_type = 0, confirm_timeout = 0, wait_timeout = 0;
    if (int r = c.opt_uint(param::PredictionCount, 0, 0xFFFFFFFF, default_prediction_count, count)) return r;
    if (count > max_prediction_count) count = default_prediction_count;
    if (int r = c.opt_uint(param::PredictionConfirmType, 0, 0xFFFFFFFF, 0, confirm_type)) return r;
    if (int r = read_described_or(c, param::PredictionConfirmTimeout, 10, confirm_timeout)) return r;
    if (int r = read_described_or(c, param::PredictionWaitTimeout, 10, wait_timeout)) return r;
    payload_builder p(c);
    p.put_u8(count);
    p.put_u8(confirm_type);
    p.put_u8(confirm_timeout);
    p.put_u8(wait_timeout);
    // The payload is four single bytes in this order: count, confirm type, confirm timeout, wait
    // timeout.
    if (int r = c.exchange_or_log(p.bytes(), "'start_prediction' error=")) return r;

    // Each poll waits first and then asks, so the first status query comes only after one
    // recognition_pause_ms; with recognition_polls of 3, a recognition still running after the
    // third query fails with recognition_in_process.
    const camera_waits waits = c.area_state<camera_waits>();
    for (int poll = 1;; ++poll) {
        if (pause_or_stop(c, waits.recognition_pause_ms)) return err::stopped;
        const int status = get_prediction_status(c);
        // Checked again after the query, so a stop during the exchange is reported as stopped
        // rather than as the status it returned.
        if (c.stop_requested()) return err::stopped;
        if (status == err::ok) return err::ok;
        if (status != err::recognition_in_process) return c.fail(status, "'start_prediction' error=");
        if (poll >= waits.recognition_polls) {
            Logger::e("'start_prediction' the recognition did not end after " + std::to_string(poll) + " polls");
            return c.fail(status, "'start_prediction' error=");
        }
    }
}

int get_prediction_status(command_context& c) {
    const std::string name = "get_prediction_status";
    log_start(name);
    if (int r = c.fail(c.exchange_as(cmd::get_prediction_status), failure(name))) return r;
    reply_reader in = c.first_reply();
    unsigned status = 0;
    if (!read_status(in, status)) return c.fail(in.error(), failure(name));
    // A nonzero status means recognition is still running; the item data follows only when it is
    // 0.
    if (status != 0) {
        Logger::i("status = recognition_in_process");
        return err::recognition_in_process;
    }
    // The items come as text with a 16-bit count in front; finish reports any reading error that
    // happened on the way.
    in.add(param::JsonPredictionItems, in.counted(count_width::u16));
    return c.fail(in.finish(c), failure(name));
}

int vistrel_factory_reset(command_context& c) {
    c.log_start();
    if (int r = c.exchange_or_log({}, "'vistrel_factory_reset' error=")) return r;
    const camera_waits waits = c.area_state<camera_waits>();
    // With reset_tries of 0 or less the loop never runs and the command ends with in_progress.
    for (int i = 1; i <= waits.reset_tries; ++i) {
        Logger::i("Try: " + std::to_string(i) + "/" + std::to_string(waits.reset_tries));
        // A failed poll counts as a module still busy with the reset; its result must not keep the
        // exchange from asking the scale again.
        if (i > 1) c.clear_results();
        // s is either an error code of the poll or the module's raw status byte; 0 in both means
        // the reset is done.
        const int s = get_vistrel_factory_reset_status(c);
        if (s == err::ok) return err::ok;
        if (s == static_cast<int>(reset_disabled)) return c.fail(err::recognition_disabled, "'vistrel_factory_reset' error=");
        if (s == static_cast<int>(reset_failed)) return c.fail(err::device_not_initialized, "'vistrel_factory_reset' error=");
        if (c.stop_requested()) return err::stopped;
        // No pause follows the last try, so the failure is reported at once.
        if (i < waits.reset_tries && pause_or_stop(c, waits.reset_pause_ms)) return err::stopped;
    }
    // The module never said it was done: the reset may still be running, which is no success.
    Logger::e("'vistrel_factory_reset' no end state after " + std::to_string(waits.reset_tries) + " tries");
    return c.fail(err::in_progress, "'vistrel_factory_reset' error=");
}

int get_vistrel_factory_reset_status(command_context& c) {
    const std::string name = "get_vistrel_factory_reset_status";
    log_start(name);
    const int r = c.exchange_as(cmd::get_vistrel_factory_reset_status);
    // Treated as success without c.fail, so nothing is logged as an error.
    if (r == err::unknown_command) {
        // Firmware without the poll resets at once.
        Logger::w("'get_vistrel_factory_reset_status unknown_command' ");
        return err::ok;
    }
    if (r != err::ok) return c.fail(r, failure(name));
    reply_reader in = c.first_reply();
    unsigned status = 0;
    if (!read_status(in, status)) return c.fail(in.error(), failure(name));
    // Only a failed reset carries a 16-bit counted error description, stored for the caller.
    if (status == reset_failed) {
        in.add(param::ErrorDescription, in.counted(count_width::u16));
        if (int e = in.finish(c)) return c.fail(e, failure(name));
    }
    // The raw status is returned rather than an error code, so vistrel_factory_reset can compare
    // it with reset_disabled and reset_failed.
    return static_cast<int>(status);
}

int create_json_prediction_statistic(command_context& c) {
    const std::string name = "create_json_prediction_statistic";
    log_start(name);
    int item_code = 0;
    std::wstring kind;
    if (int r = c.get_int(param::ItemCode, item_code)) return r;
    if (int r = c.get_string(param::StatisticsKind, kind)) return r;
    // The match is exact and case-sensitive: "days" is refused with bad_value, without c.fail.
    if (kind != L"DAYS" && kind != L"MONTHS" && kind != L"YEARS") {
        Logger::e("'" + name + "' the statistic period is not DAYS, MONTHS or YEARS: " + device_utils::str(kind));
        return err::bad_value;
    }
    // Both dates are optional; a missing one leaves its buffer empty and still goes to the date
    // parser.
    byte_buffer start, end;
    if (c.has(param::RateStartDate))
        if (int r = c.get_bytes(param::RateStartDate, start)) return r;
    if (c.has(param::StatisticsEndDate))
        if (int r = c.get_bytes(param::StatisticsEndDate, end)) return r;

    boost::property_tree::ptree request;
    // The item code travels as decimal text, e.g. 42 becomes "42".
    request.put("productCode", std::to_string(item_code));
    request.put("requestType", device_utils::str(kind));
    request.put("startDate", device_utils::parse_date_string_from_byte_array(start));
    request.put("endDate", device_utils::parse_date_string_from_byte_array(end));
    const std::string json = json_text(request);
    Logger::console("json data: \n" + Logger::clipped(json) + "\n");

    payload_builder p(c);
    // A nonzero result from put_counted ends the command before anything is sent.
    if (int r = p.put_counted(device_utils::parse_byte_array_from_string(json), count_width::u16, "the statistic request"))
        return r;
    return c.fail(c.exchange_as(cmd::create_json_prediction_statistic, p.bytes()), failure(name));
}

int create_archive_prediction_statistic(command_context& c) {
    const std::string name = "create_archive_prediction_statistic";
    log_start(name);
    // Both are required, and a missing one is a bad request rather than a missing parameter.
    if (!c.has_all({param::ArchiveStatisticsArg1, param::ArchiveStatisticsArg2})) return err::bad_value;
    int first = 0, second = 0;
    if (int r = c.get_int(param::ArchiveStatisticsArg1, first)) return r;
    if (int r = c.get_int(param::ArchiveStatisticsArg2, second)) return r;
    payload_builder p(c);
    // Each argument is sent as a single byte.
    p.put_u8(static_cast<std::uint32_t>(first));
    p.put_u8(static_cast<std::uint32_t>(second));
    return c.fail(c.exchange_as(cmd::create_archive_prediction_statistic, p.bytes()), failure(name));
}

// Both status polls share statistic_status and differ only in the command, the logged name and the
// text logged while running.
int get_json_prediction_statistic_status(command_context& c) {
    return statistic_status(c, cmd::get_json_prediction_statistic_status, "get_json_prediction_statistic_status",
                            "prediction_statistic_in_process");
}

int get_archive_prediction_statistic_status(command_context& c) {
    return statistic_status(c, cmd::get_archive_prediction_statistic_status, "get_archive_prediction_statistic_status",
                            "archive_prediction_statistic_in_process");
}

}  // namespace services
