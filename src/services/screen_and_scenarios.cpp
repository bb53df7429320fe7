// The message on the scale's screen, and the scenarios: the list, sending one, encrypting one.

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/command_context.h"
#include "core/command_ids.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "log/logger.h"
#include "services/settings.h"

namespace services {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr std::uint32_t max_duration = 0xFF;
constexpr std::byte quote{0x22};
// State, name count and description count: the least an entry of the list can take.
constexpr std::size_t min_entry_size = 3;
constexpr milliseconds pause_step{20};

struct scenario_entry {
    std::uint32_t state = 0;
    byte_buffer name;
    byte_buffer description;
};

// The digit of the state, then the quoted name, then the quoted description without its quotes
// (the name stands in for a missing description).
void append_entry(byte_buffer& out, const scenario_entry& e) {
    out.push_back(static_cast<std::byte>((0x30 + e.state) & 0xFF));
    out.push_back(quote);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.push_back(quote);
    const byte_buffer& description = e.description.empty() ? e.name : e.description;
    std::copy_if(description.begin(), description.end(), std::back_inserter(out), [](std::byte b) { return b != quote; });
    out.push_back(quote);
}

// Waits `d` in short steps so that a stop ends the wait at once; false when stopped.
bool pause_unless_stopped(command_context& c, milliseconds d) {
    const auto until = steady_clock::now() + d;
    while (!c.stop_requested()) {
        const auto now = steady_clock::now();
        if (now >= until) return true;
        std::this_thread::sleep_for(std::min<steady_clock::duration>(until - now, pause_step));
    }
    return false;
}

int scenario_payload(command_context& c, byte_buffer& out) {
    payload_builder b(c);
    if (int r = b.counted_bytes(param::Scenarios, count_width::u8)) return r;
    out = b.take();
    return err::ok;
}

}  // namespace

int show_message_on_scale(command_context& c) {
    c.log_start();
    payload_builder b(c);
    std::uint32_t duration = 0;
    if (c.has(param::ScreenMessageDuration)) {
        int value = 0;
        if (int r = c.get_int(param::ScreenMessageDuration, value)) return r;
        // Longer than the byte can say (or negative): the longest the scale shows.
        duration = std::min(static_cast<std::uint32_t>(value), max_duration);
    }
    b.put_u8(duration);
    if (int r = b.counted_bytes(param::ScreenMessageTitle, count_width::u16, presence::optional)) return r;
    if (int r = b.counted_bytes(param::ScreenMessageText, count_width::u16, presence::optional)) return r;
    return c.exchange_or_log(b.bytes(), "show_message_on_scale ");
}

int encrypt_scenario(command_context& c) {
    c.log_start();
    const std::string failure = "'encrypt_scenario' error=";
    byte_buffer data;
    if (int r = scenario_payload(c, data)) return r;
    if (int r = c.exchange_or_log(data, failure)) return r;

    const settings_state& waits = c.area_state<settings_state>();
    const auto deadline = steady_clock::now() + waits.encrypt_limit;
    Logger::i("encrypt_scenario: waiting at most " + std::to_string(waits.encrypt_limit.count()) + " ms for the scale");
    for (;;) {
        if (!pause_unless_stopped(c, waits.encrypt_poll_interval)) return err::stopped;
        Logger::i("'get_encrypt_scenario_status' start");
        const int r = c.exchange_as(cmd::encrypt_scenario_status);
        if (c.stop_requested()) return err::stopped;
        if (r != err::in_progress) return c.fail(r, failure);
        if (steady_clock::now() >= deadline) {
            Logger::e("encrypt_scenario: the scale is still encrypting after " + std::to_string(waits.encrypt_limit.count()) +
                      " ms, no longer waiting");
            return c.fail(err::device_unresponsive, failure);
        }
    }
}

int get_scenarios_list(command_context& c) {
    c.log_start();
    const std::string failure = "get_scenarios_list ";
    try {
        byte_buffer list;
        std::size_t received = 0;
        // The list is written once on the way out, whatever the way: entries of earlier parts stay
        // when a later part fails, and a long list is not copied over again for every part.
        const auto done = [&](int code) {
            if (!list.empty()) c.put_bytes(param::Scenarios, list);
            return code;
        };
        // Each round either ends or adds at least one entry towards a total of at most 65,535,
        // so the scale is asked at most that many times.
        for (;;) {
            const int r = c.exchange();
            if (r) {
                c.fail(r, failure);
                return done(c.stop_requested() ? err::stopped : r);
            }
            reply_reader in = c.first_reply();
            const std::uint32_t total = in.u16();
            const std::uint32_t count = in.u16();
            std::vector<scenario_entry> part;
            in.repeat(count, min_entry_size, [&part](reply_reader& e) {
                scenario_entry entry;
                entry.state = e.u8();
                entry.name = e.counted(count_width::u8);
                entry.description = e.counted(count_width::u8);
                part.push_back(std::move(entry));
            });
            if (int bad = in.error()) return done(c.fail(bad, failure));
            for (const scenario_entry& entry : part) append_entry(list, entry);
            received += count;
            if (c.stop_requested()) return done(err::stopped);
            if (received >= total) return done(err::ok);
            if (count == 0) {
                // Asking again would get the same empty part for ever.
                Logger::e("get_scenarios_list: an empty part after " + std::to_string(received) + " of " +
                          std::to_string(total) + " scenarios");
                return done(c.fail(err::bad_length, failure));
            }
        }
    } catch (const std::exception& e) {
        Logger::e(std::string("get_scenarios_list err: ") + e.what());
        return err::unexpected;
    }
}

}  // namespace services
