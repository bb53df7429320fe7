// The live weight stream. Its thread asks the first listed scale for the weight at a fixed interval,
// over a one-shot request of the scale session on an I/O context of its own per cycle, outside the
// command exchange. It copies what
// it reads of the device on every cycle, and it never outlives the device: the device's area state
// stops and joins it first.

#include "services/weight_stream.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <boost/asio/io_context.hpp>

#include "core/command_context.h"
#include "core/command_ids.h"
#include "core/scale_session.h"
#include "errors/error_codes.h"
#include "errors/errors_text.h"
#include "log/logger.h"
#include "utils/device_utils.h"

void LoggingWeightInterface::weight_changed(int weight, int, std::vector<std::byte>) {
    Logger::i("weight = " + std::to_string(weight));
}

void LoggingWeightInterface::weight_error(std::string text) { Logger::i("error_text = " + text); }

namespace services {
namespace {

// STX, LEN, the two opcode bytes, status, then i32 weight, i32 second value and one byte.
constexpr std::size_t reading_at = 5;
constexpr std::size_t reading_end = 14;

// The stream of one device, kept as the device's area state.
class weight_stream {
public:
    weight_stream() = default;
    weight_stream(const weight_stream&) = delete;
    weight_stream& operator=(const weight_stream&) = delete;
    // The device is going: the thread must end while every member it reads still stands.
    ~weight_stream() { stop(); }

    void set_receiver(std::shared_ptr<WeightInterface> r) {
        std::lock_guard<std::mutex> lock(m_);
        receiver_ = std::move(r);
    }

    int start(stream_access device, const command_row& request, bool listed) {
        Logger::i("'get_weight' start");
        if (running_.load() || !listed) return err::busy;
        // A stream that ended by itself (status 120, an error) left its thread to be joined.
        if (thread_.joinable()) thread_.join();
        running_.store(true);
        try {
            thread_ = std::thread([this, device, &request] { run(device, request); });
        } catch (const std::system_error& e) {
            // The flag stays set: -33 answers -2 until -34 clears it.
            Logger::e(std::string("'get_weight' error: ") + e.what());
            return err::unexpected;
        }
        return err::ok;
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(m_);
            running_.store(false);
            // A poll in progress is dropped at once rather than waited out to its time-out.
            if (polling_) polling_->stop();
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::shared_ptr<WeightInterface> receiver() {
        std::lock_guard<std::mutex> lock(m_);
        return receiver_;
    }

    // Waits the interval; -34 cuts it short, since the flag it clears ends the loop after the pause anyway.
    void pause() {
        if (interval_ms_ <= 0) return;
        std::unique_lock<std::mutex> lock(m_);
        wake_.wait_for(lock, std::chrono::milliseconds(interval_ms_), [this] { return !running_.load(); });
    }

    void poll(boost::asio::io_context& io) {
        {
            std::lock_guard<std::mutex> lock(m_);
            if (!running_.load()) return;
            polling_ = &io;
        }
        struct forget {
            weight_stream& s;
            ~forget() {
                std::lock_guard<std::mutex> lock(s.m_);
                s.polling_ = nullptr;
            }
        } guard{*this};
        io.run();
    }

    void run(stream_access device, const command_row& request) {
        try {
            while (running_.load()) {
                const stream_view view = device.view();
                // An emptied list ends the thread; the flag stays set until -34.
                if (!view.listed) break;
                if (!cycle(request, view)) break;
                pause();
            }
        } catch (const std::exception& e) {
            end_with_error(e.what());
        } catch (...) {
            end_with_error("unknown error");
        }
        Logger::i("'get_weight' end");
    }

    // One poll and its report; false when the stream has to end at once.
    bool cycle(const command_row& request, const stream_view& view) {
        byte_buffer reply;
        {
            // The client is declared after the I/O context, so it goes first.
            boost::asio::io_context io;
            const response_callback keep = [&reply](const byte_buffer& r, const std::string&) { reply = r; };
            const auto client = scale_session::start_one_shot(io, view.first, request.code, request.pw, {},
                                                              std::chrono::seconds(view.timeout), keep, false);
            poll(io);
        }
        int result = scale_session::check_reply(reply, scale_session::opcode_bytes(request.code));
        // A reading shorter than its fields is a length error, never a read past the reply.
        if (result == err::ok && reply.size() < reading_end) result = err::bad_length;
        if (result == err::ok) {
            byte_cursor in(reply, reading_at);
            const std::int32_t weight = device_utils::parse_int32_from_byte_array_le(in);
            const std::int32_t second = device_utils::parse_int32_from_byte_array_le(in);
            const auto extra = static_cast<std::byte>(device_utils::parse_int32_from_byte(in));
            if (running_.load()) {
                if (auto r = receiver()) r->weight_changed(weight, second, {extra});
            }
            return true;
        }
        const std::string text = view.texts->get_text(result);
        if (running_.load()) {
            if (auto r = receiver()) r->weight_error("Get weight error: " + text);
        }
        if (result == err::unknown_command) {
            // The scale has no weight request: polling on is pointless.
            running_.store(false);
            Logger::e("'get_weight' error: " + text);
            return false;
        }
        return true;
    }

    void end_with_error(const std::string& what) {
        running_.store(false);
        Logger::e("'get_weight' error: " + what);
        try {
            if (auto r = receiver()) r->weight_error("Get weight error: " + what);
        } catch (...) {
            Logger::e("'get_weight' error: the receiver failed");
        }
    }

    std::mutex m_;
    std::condition_variable wake_;
    std::shared_ptr<WeightInterface> receiver_;
    std::atomic<bool> running_{false};
    boost::asio::io_context* polling_ = nullptr;  // the I/O context of the poll in progress
    int interval_ms_ = 500;
    std::thread thread_;
};

}  // namespace

int start_get_weight(command_context& c) {
    weight_stream& stream = c.area_state<weight_stream>();
    stream.set_receiver(std::make_shared<LoggingWeightInterface>());
    // The weight request has a row of its own (its opcode, no password part) that Java may not send.
    const command_row* request = find_command(cmd::weight_request);
    if (!request) return err::unexpected;
    return stream.start(c.access(), *request, !c.scales().empty());
}

int stop_get_weight(command_context& c) {
    Logger::i("'stop_get_weight' start");
    c.area_state<weight_stream>().stop();
    Logger::i("'get_weight' stop");
    return err::ok;
}

}  // namespace services
