#pragma once
// Runs one command against made-up replies, with no network: the shared body of the reply fuzzers and
// of the test that replays their corpus and every crash they found.
//
// Input: the command's number (i16 LE) picks the command among the target's rows, so that a new row
// leaves every seed as it is; a number that is not the target's picks a row by its remainder, which
// keeps every mutation of the fuzzer running some command. Then each exchange of the command takes
// the next chunk, a u16 LE count and that many bytes (the status byte, then the payload), framed under
// the request's own opcode so that the reply check passes and the command's reader sees the bytes. When
// the input runs out the scale is silent.
//
// The reply check alone: the first byte is the opcode's length (1 or 2 by its low bit), then the opcode,
// then the whole reply as it came.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/command_context.h"
#include "core/device.h"
#include "labels/labels_rows.h"
#include "products/products_rows.h"
#include "services/camera.h"
#include "services/services_rows.h"
#include "services/settings.h"
#include "support/command_inputs.h"

namespace fuzz {

struct target {
    const char* name;
    const command_table& (*rows)();  // nullptr: the reply check alone
};

inline const std::vector<target>& targets() {
    static const std::vector<target> list = {
        {"response_validation", nullptr},
        {"scale_info", scale_info_commands},
        {"records", record_commands},
        {"product_db", product_db_commands},
        {"barcodes", barcode_commands},
        {"labels", label_commands},
        {"shop", shop_commands},
        {"layouts", layout_commands},
        {"settings", settings_commands},
        {"camera", camera_commands},
    };
    return list;
}

inline const target* find_target(const std::string& name) {
    for (const auto& t : targets())
        if (name == t.name) return &t;
    return nullptr;
}

// The weight stream runs its own connection on a thread of its own: it never reads these replies.
inline bool fuzzable(const command_row& row) {
    return row.number != cmd::start_get_weight && row.number != cmd::stop_get_weight;
}

inline std::vector<const command_row*> rows_of(const target& t) {
    std::vector<const command_row*> out;
    for (const command_row* row : fixture::commands_that_talk())
        for (const command_row& own : t.rows())
            if (own.number == row->number && fuzzable(*row)) out.push_back(row);
    return out;
}

constexpr std::size_t command_key_size = 2;

inline CommandType command_key(const std::uint8_t* data) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(data[0] | (data[1] << 8)));
}

// The row an input runs; nullptr when the input is too short to name one or the target has none.
inline const command_row* row_for(const target& t, const std::uint8_t* data, std::size_t size) {
    const std::vector<const command_row*> rows = rows_of(t);
    if (rows.empty() || size < command_key_size) return nullptr;
    const CommandType number = command_key(data);
    for (const command_row* row : rows)
        if (row->number == number) return row;
    return rows[static_cast<std::uint16_t>(number) % rows.size()];
}

// The two bytes that name a command at the start of an input.
inline std::string command_key_bytes(CommandType number) {
    const auto v = static_cast<std::uint16_t>(number);
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

class chunks {
public:
    chunks(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::optional<byte_buffer> next(const byte_buffer& opcode) {
        if (size_ - at_ < 2) return std::nullopt;
        std::size_t n = data_[at_] | (static_cast<std::size_t>(data_[at_ + 1]) << 8);
        at_ += 2;
        n = std::min(n, size_ - at_);
        const std::size_t frame = opcode.size() + n;
        byte_buffer reply{std::byte{0x02}, static_cast<std::byte>(frame <= 0xFE ? frame : 0xFF)};
        reply.insert(reply.end(), opcode.begin(), opcode.end());
        for (std::size_t i = 0; i < n; ++i) reply.push_back(static_cast<std::byte>(data_[at_ + i]));
        at_ += n;
        return reply;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Polls and pauses of the waiting commands cut to nothing: a fuzz input must end at once.
inline void shorten_waits(device& d) {
    command_context c(d, *find_command(cmd::start_prediction));
    auto& camera = c.area_state<services::camera_waits>();
    camera = {0, 3, 0, 3};
    auto& settings = c.area_state<services::settings_state>();
    settings.encrypt_poll_interval = std::chrono::milliseconds(0);
    settings.encrypt_limit = std::chrono::milliseconds(5);
}

// One listed scale (never reached: every reply is made up) and short waits.
inline void prepare(device& d) {
    shorten_waits(d);
    scale_connect_data scale;
    scale.ip = "127.0.0.1";
    scale.port = "1";
    scale.password = "1234";
    scale.protocol = 1;
    dev_access::scales(d).push_back(scale);
}

struct outcome {
    int code = 0;
    int exchanges = 0;  // requests the command sent (each took a made-up reply or none)
};

inline outcome run_one(const target& t, const std::uint8_t* data, std::size_t size) {
    if (!t.rows) {
        static device d;  // the check reads nothing of the device's state
        const std::size_t op_size = size < 1 ? 0 : 1 + (data[0] & 1);
        if (size < 1 + op_size) return {};
        byte_buffer opcode, reply;
        for (std::size_t i = 1; i < 1 + op_size; ++i) opcode.push_back(static_cast<std::byte>(data[i]));
        for (std::size_t i = 1 + op_size; i < size; ++i) reply.push_back(static_cast<std::byte>(data[i]));
        return {dev_access::validate(d, reply, opcode), 1};
    }
    const command_row* picked = row_for(t, data, size);
    if (!picked) return {};
    const command_row& row = *picked;
    data += command_key_size;
    size -= command_key_size;
    // One device for every input (making one costs more than most runs), brought back to a fresh one's
    // state, so that a crash replays from its input alone.
    static device d;
    dev_access::inputs(d).clear();
    dev_access::outputs(d).clear();
    dev_access::results(d).clear();
    dev_access::scales(d).clear();
    dev_access::area_states(d).clear();
    prepare(d);
    auto replies = std::make_shared<chunks>(data, size);
    outcome out;
    dev_access::inject_replies(d, [replies, &out](const byte_buffer& opcode, const byte_buffer&) {
        ++out.exchanges;
        return replies->next(opcode);
    });
    fixture::apply(d, fixture::setup_of(row.number).in);
    out.code = d.do_command(row.number);
    return out;
}

}  // namespace fuzz
