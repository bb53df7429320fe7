// Scale emulator: plays one or many scales on loopback addresses, over TCP (one-shot and
// kept-open connections) and UDP on the same port, so tests, benchmarks and the demo talk
// to something real. It frames and parses with its own code, never the library's.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "emu_bytes.h"
#include "state_settings.h"
#include "state_files.h"
#include "state_camera.h"
#include "state_product_db.h"
#include "state_barcodes.h"
#include "state_labels.h"
#include "state_shop.h"
#include "state_layouts.h"

namespace emu {



// How a scale misbehaves for a request. Except for `status`, the command itself is still
// carried out (the scale did the work, only the answer goes wrong).
enum class fault_kind {
    none,
    status,               // reply with status `value` and no payload; the command is not run
    silence,              // no reply; a TCP connection stays open
    delay,                // reply after `value` ms
    short_reply,          // only the first `value` bytes of the reply (1..3; 0 means 3)
    no_stx,               // first byte 0x01 instead of STX
    wrong_len,            // LEN byte off by one
    truncate_payload,     // a valid frame whose payload keeps only its first `value` bytes
    huge_length,          // TCP: size 0x7FFFFFFF, some bytes, then close (UDP: silence)
    negative_length,      // TCP: size 0xFFFFFFF0, then close (UDP: silence)
    close_before_length,  // TCP: close without sending anything (UDP: silence)
    close_after_length,   // TCP: send the true size, then close (UDP: silence)
    drop,                 // TCP: reset the connection without answering (UDP: silence)
    wrong_opcode,         // a valid frame under another opcode (last opcode byte changed)
    duplicate,            // the reply twice: TCP in one write, UDP as two datagrams
    zero_size,            // TCP: size 0, then the reply with its true size (UDP: an empty datagram)
    close_mid_reply       // TCP: the true size and half the reply, then close (UDP: silence)
};

struct fault {
    fault_kind kind = fault_kind::none;
    int value = 0;   // status code, delay in ms, or number of bytes kept
    int times = -1;  // -1: every request; k > 0: the next k matching requests only
};

// One request frame as it came in (for TCP without the 4-byte size in front).
struct received_frame {
    bool tcp = false;
    bytes frame;     // the whole frame, STX first
    bytes opcode;    // 1 byte, or FF and the second byte
    bytes password;  // 4 bytes when the opcode takes a password, else empty
    bytes data;      // what follows the password part
    bool malformed = false;  // frame failed the check and was answered with status 124
};

// A stored PLU record exactly as received, without its u16 PLU number in front.
// Basic Windows-1251: 77 bytes; extended Windows-1251: 80 bytes; UTF-8 forms: variable.
struct plu_record {
    std::vector<std::uint8_t> bytes;
    bool utf8 = false;
    bool extended = false;
};

// A stored message line exactly as received: Windows-1251 50 bytes, or the UTF-8 text
// bytes without their u16 length.
struct message_line {
    bytes text;
    bool utf8 = false;
};

// The 73-byte state record (answer to 0x11), field by field in wire order.
struct state_record {
    std::array<std::uint8_t, 3> version{{1, 0, 0}};
    std::uint16_t embodiment = 0;
    std::array<std::uint8_t, 3> date_lp{{0, 0, 0}};
    int plu_count = -1;       // -1: the number of stored PLU numbers
    int messages_count = -1;  // -1: the number of stored message numbers
    std::uint8_t strings_count_in_message = 8;
    std::uint8_t weight_limit = 15;
    std::uint8_t discreteness = 0x02;  // bits 0-3: 1 g, 2 g, 5 g, 10 g
    std::uint8_t scales_number = 1;
    std::uint16_t label_number = 1;
    std::uint16_t mode = 0;
    std::uint8_t advanced_mode = 0;
    std::uint8_t keyboard_mode = 0;
    std::array<std::uint8_t, 3> date{{1, 1, 24}};   // day, month, year - 2000
    std::array<std::uint8_t, 3> time{{12, 0, 0}};   // hour, minute, second
    std::uint8_t date_format = 0;
    std::uint8_t time_format = 0;
    std::uint8_t reserved = 0;
    std::uint8_t point_position = 3;
    std::uint8_t packaging_on = 0;
    std::uint8_t sound_on = 1;
    std::uint8_t print_mode = 0;
    std::uint16_t auto_print_weight = 0;
    std::uint8_t printer_mode = 0x01;        // bit 0 paper present ... bit 4 copy ability
    std::uint8_t weight_device_mode = 0x01;  // bit 0 fixed ... bit 3 tare sign ... bit 7 error
    std::int16_t weight = 0;
    std::uint16_t tare = 0;
    std::uint32_t cost = 0;   // sent before price
    std::uint32_t price = 0;
    std::uint16_t cur_plu = 0;
    std::uint8_t goods_type = 0;
    std::uint8_t curr_equiv_on = 0;
    std::uint32_t currency_course = 0;
    std::uint32_t curr_equiv = 0;
    std::array<std::uint8_t, 7> s_sum{{0, 0, 0, 0, 0, 0, 0}};
    std::uint16_t ethernet_status = 1;
    std::uint8_t display_type = 0;
};

constexpr std::uint8_t tare_sign_bit = 0x08;  // in weight_device_mode
constexpr std::size_t state_record_size = 73;

// Everything a scale remembers. Tests read and change it through scale::with_state.
struct scale_state {
    std::string password = "1234";  // UTF-8; compared with the 4 received bytes decoded from Windows-1251
    std::string serial;             // answer to 0xAE, sent as its bytes
    std::uint8_t protocol_major = 0;
    std::uint8_t protocol_minor = 17;
    std::array<std::uint8_t, 3> front_app_version{{2, 5, 11}};
    std::uint8_t model_version = 7;
    bytes scale_information;  // answer to FF 17: u16 n, then these bytes
    state_record record;

    // Counters of actions carried out.
    int beeps = 0;
    int zero_calls = 0;
    int tare_calls = 0;
    int reloads = 0;

    std::uint8_t group_code_mode = 0;  // 0 group code, 1 packed manufacturing date

    // PLU records keyed by (PLU number, utf8, extended): each form is kept apart.
    std::map<std::tuple<std::uint16_t, bool, bool>, plu_record> plus;
    // Message lines keyed by (message number, line number).
    std::map<std::pair<std::uint16_t, std::uint8_t>, message_line> messages;

    // Each area's state.
    settings_state settings;
    files_state files;
    camera_state camera;
    product_db_state product_db;
    barcodes_state barcodes;
    labels_state labels;
    shop_state shop;
    layouts_state layouts;

    const plu_record* find_plu(std::uint16_t number, bool utf8, bool extended) const;
    std::size_t plu_numbers() const;      // distinct PLU numbers stored
    std::size_t message_numbers() const;  // distinct message numbers stored
};

// The 73 bytes of the state record as the scale sends them.
bytes state_record_bytes(const scale_state& s);

// Windows-1251 to UTF-8 for the letters the scales use (ASCII, А-я, Ё, ё); zero bytes are
// dropped, any other byte becomes U+FFFD.
std::string decode_1251(const std::uint8_t* p, std::size_t n);
inline std::string decode_1251(const bytes& b) { return decode_1251(b.data(), b.size()); }

class scale_emulator;

class scale {
public:
    scale(std::string address, unsigned short port, scale_state initial);
    scale(const scale&) = delete;
    scale& operator=(const scale&) = delete;

    std::string address() const { return address_; }
    unsigned short port() const { return port_; }

    void set_fault(bytes opcode, fault f);  // empty opcode: every request
    void clear_faults();

    // The newest frames received, at most `max_kept_frames` and about `max_kept_bytes` of them: a long
    // benchmark or session must not grow the emulator without limit.
    static constexpr std::size_t max_kept_frames = 100000;
    static constexpr std::size_t max_kept_bytes = 64u << 20;
    std::vector<received_frame> frames() const;
    void clear_frames();
    int malformed() const;  // frames answered with 124 because of their framing

    int connections() const;  // TCP connections accepted so far
    // TCP connections that brought bytes which cannot be a frame: a size past any frame, or a size cut
    // short by the close. Whatever is not a request is counted here, even after the last reply.
    int unframed() const;

    // False while the emulator holds the scale down (scale_emulator::stop).
    bool running() const { return running_; }
    void set_running(bool on) { running_ = on; }

    template <class F> auto with_state(F&& f) {
        std::lock_guard<std::mutex> g(m_);
        return f(state_);
    }
    template <class F> auto with_state(F&& f) const {
        std::lock_guard<std::mutex> g(m_);
        return f(static_cast<const scale_state&>(state_));
    }

    // What the server does with one request: the (possibly spoiled) reply and how to send it.
    struct outcome {
        bytes reply;                   // empty with silence and the TCP-only faults
        fault_kind kind = fault_kind::none;
        int delay_ms = 0;
    };
    // Parses, records, runs and answers one request frame; used by the server.
    outcome handle(bool tcp, const bytes& frame);
    void count_connection();
    void count_unframed();

private:
    bool take_fault(const bytes& opcode, fault& f);

    std::string address_;
    unsigned short port_;
    mutable std::mutex m_;
    scale_state state_;
    std::deque<received_frame> frames_;
    std::size_t kept_bytes_ = 0;
    std::map<bytes, fault> faults_;
    int connections_ = 0;
    int unframed_ = 0;
    std::atomic<bool> running_{true};
};

struct options {
    int scales = 1;
    int first_host = 1;       // scale i listens on 127.0.0.(first_host + i)
    unsigned short port = 0;  // 0: an ephemeral port per scale (TCP and UDP share it)
    std::string password = "1234";
};

class scale_emulator {
public:
    explicit scale_emulator(options o = {});  // binds and starts serving on its own thread
    ~scale_emulator();                        // stops and joins
    scale_emulator(const scale_emulator&) = delete;
    scale_emulator& operator=(const scale_emulator&) = delete;

    std::size_t size() const;
    scale& at(std::size_t i);
    scale* find(const std::string& address);

    // A scale that is down: TCP connections are refused and open ones closed, UDP requests go
    // unanswered. restart brings it back on the same address and port with the state it had.
    // Both wait until the server thread has done it; restart throws when the port was taken meanwhile.
    void stop(std::size_t i);
    void restart(std::size_t i);

private:
    template <class F> void on_server_thread(F&& f);

    struct server;
    std::vector<std::unique_ptr<scale>> scales_;
    std::unique_ptr<server> server_;
};

}  // namespace emu
