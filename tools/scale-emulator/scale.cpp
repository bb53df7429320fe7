/*
 * Carries one scale's side of a request: handle() parses a frame, chooses its status, runs the
 * command against the state, logs the frame and builds the reply, which spoil() then bends when a
 * fault is armed. The status is chosen in a fixed order: bad framing, then unknown command, then a
 * password area too short, then a status fault, then a wrong password, and only then the command's
 * own answer. Faults sit in a map keyed by opcode, with the empty key for every request, and
 * take_fault uses up the counted ones. The server thread and test threads both reach this state,
 * so each accessor takes the one mutex m_.
 */
#include <algorithm>
#include <utility>

#include "commands.h"
#include "wire.h"

namespace emu {

namespace {

constexpr std::size_t password_size = 4;

// A sent area with any zero byte never matches. Otherwise the four bytes, decoded from
// Windows-1251, must equal the stored UTF-8 password exactly, e.g. 0x31 0x32 0x33 0x34 against
// "1234".
bool password_matches(const std::string& expected, const bytes& sent) {
    // Zero bytes mean the sender had no four-character password to give.
    if (std::find(sent.begin(), sent.end(), 0) != sent.end()) return false;
    return decode_1251(sent) == expected;
}

// The reply as the fault spoils it; kinds that act on the connection leave it to the server.
void spoil(scale::outcome& out, const fault& f, const bytes& opcode, const answer& a) {
    // The kind is copied for every fault, so the server can act on the connection-level kinds that
    // this switch leaves alone.
    out.kind = f.kind;
    switch (f.kind) {
    case fault_kind::delay:
        out.delay_ms = std::max(0, f.value);
        break;
    case fault_kind::short_reply:
        // Only 1, 2 or 3 is taken as given; 0, a negative value or anything above 3 keeps 3 bytes.
        out.reply.resize(f.value >= 1 && f.value <= 3 ? static_cast<std::size_t>(f.value) : 3);
        break;
    case fault_kind::no_stx:
        out.reply[0] = 0x01;
        break;
    case fault_kind::wrong_len: {
        // One more than the true length, never the 0xFF that would be accepted instead.
        auto wrong = static_cast<std::uint8_t>(out.reply.size() - 2 + 1);
        out.reply[1] = wrong == wire::long_len ? 0 : wrong;
        break;
    }
    case fault_kind::truncate_payload: {
        bytes kept = a.payload;
        // A negative value keeps no payload, and a value past the payload's end keeps all of it;
        // the frame is rebuilt so that its other fields stay consistent.
        kept.resize(std::min(kept.size(), static_cast<std::size_t>(std::max(0, f.value))));
        out.reply = wire::build_reply(opcode, a.status, kept);
        break;
    }
    case fault_kind::silence:
        out.reply.clear();
        break;
    case fault_kind::wrong_opcode: {
        bytes other = opcode.empty() ? bytes{0x00} : opcode;
        // Flipping the lowest bit of the last byte gives 0x11 to 0x10 and FF 17 to FF 16; an empty
        // opcode starts from 00 and so becomes 01.
        other.back() = static_cast<std::uint8_t>(other.back() ^ 0x01);
        // A single byte must not turn into the first byte of a two-byte opcode.
        if (other.size() == 1 && other[0] == wire::two_byte_op) other[0] = 0xFD;
        out.reply = wire::build_reply(other, a.status, a.payload);
        break;
    }
    default:
        break;
    }
}

}  // namespace

scale::scale(std::string address, unsigned short port, scale_state initial)
    : address_(std::move(address)), port_(port), state_(std::move(initial)) {}

// Kind none or times 0 removes the opcode's fault; any other fault replaces the one already there,
// so a key never holds two.
void scale::set_fault(bytes opcode, fault f) {
    std::lock_guard<std::mutex> g(m_);
    if (f.kind == fault_kind::none || f.times == 0)
        faults_.erase(opcode);
    else
        faults_[std::move(opcode)] = f;
}

void scale::clear_faults() {
    std::lock_guard<std::mutex> g(m_);
    faults_.clear();
}

std::vector<received_frame> scale::frames() const {
    std::lock_guard<std::mutex> g(m_);
    // A copy is taken under the lock, so the caller can walk it while the server keeps appending.
    return {frames_.begin(), frames_.end()};
}

void scale::clear_frames() {
    std::lock_guard<std::mutex> g(m_);
    frames_.clear();
    // The byte total is reset with the log, so the trimming in handle keeps measuring only the
    // frames actually held.
    kept_bytes_ = 0;
}

int scale::malformed() const {
    std::lock_guard<std::mutex> g(m_);
    // Counts only the frames still kept, so trimming or clear_frames lowers it.
    return static_cast<int>(std::count_if(frames_.begin(), frames_.end(),
                                          [](const received_frame& f) { return f.malformed; }));
}

int scale::connections() const {
    std::lock_guard<std::mutex> g(m_);
    return connections_;
}

void scale::count_connection() {
    std::lock_guard<std::mutex> g(m_);
    ++connections_;
}

int scale::unframed() const {
    std::lock_guard<std::mutex> g(m_);
    return unframed_;
}

void scale::count_unframed() {
    std::lock_guard<std::mutex> g(m_);
    ++unframed_;
}

// A fault for this very opcode wins over one set for every request.
bool scale::take_fault(const bytes& opcode, fault& f) {
    // Takes no lock; the caller must already hold m_, as handle does. With times -1 nothing is
    // counted down; with times 2 the fault serves two requests and is then erased.
    auto it = faults_.find(opcode);
    if (it == faults_.end()) it = faults_.find(bytes{});
    if (it == faults_.end()) return false;
    f = it->second;
    if (it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
    return true;
}

scale::outcome scale::handle(bool tcp, const bytes& frame) {
    std::lock_guard<std::mutex> g(m_);
    received_frame rec;
    rec.tcp = tcp;
    rec.frame = frame;
    rec.opcode = wire::opcode_of(frame);

    const command* cmd = find_command(rec.opcode);
    // STX and LEN plus the opcode: with a one-byte opcode the password starts at offset 3, with FF
    // xx at offset 4.
    std::size_t body = 2 + rec.opcode.size();
    answer a;
    // A frame without an opcode, or one whose framing fails, is malformed and gets 124, whatever
    // its opcode.
    if (rec.opcode.empty() || !wire::frame_checks(frame)) {
        rec.malformed = true;
        a.status = status::invalid_value;
    } else if (!cmd) {
        a.status = status::unknown_command;
    } else if (cmd->password && frame.size() < body + password_size) {
        rec.malformed = true;
        a.status = status::invalid_value;
    }
    // An unknown but well-framed command still has its data split, with an empty password.
    if (!rec.malformed) {
        std::size_t pw = cmd && cmd->password ? password_size : 0;
        rec.password.assign(frame.begin() + static_cast<std::ptrdiff_t>(body),
                            frame.begin() + static_cast<std::ptrdiff_t>(body + pw));
        rec.data.assign(frame.begin() + static_cast<std::ptrdiff_t>(body + pw), frame.end());
    }

    fault f;
    // The fault is taken before the status is known, so a counted fault is spent even on a
    // malformed or unknown request.
    bool faulty = take_fault(rec.opcode, f);
    if (a.status == status::ok && cmd) {
        // A status fault takes the place of both the password check and the command, so the state
        // is left untouched.
        if (faulty && f.kind == fault_kind::status)
            a.status = static_cast<std::uint8_t>(f.value);
        else if (cmd->password && !password_matches(state_.password, rec.password))
            a.status = status::invalid_password;
        else
            a = cmd->run(state_, rec.data);
    } else if (faulty && f.kind == fault_kind::status) {
        a.status = static_cast<std::uint8_t>(f.value);
    }
    // The oldest frames go until the log is within both bounds, but the newest frame always stays,
    // so even one frame larger than max_kept_bytes is kept and back() below is valid.
    kept_bytes_ += rec.frame.size();
    frames_.push_back(std::move(rec));
    while (frames_.size() > max_kept_frames || (kept_bytes_ > max_kept_bytes && frames_.size() > 1)) {
        kept_bytes_ -= frames_.front().frame.size();
        frames_.pop_front();
    }

    // A frame too short to hold an opcode is answered under opcode 00.
    const bytes& opcode = frames_.back().opcode.empty() ? bytes{0x00} : frames_.back().opcode;
    outcome out;
    out.reply = wire::build_reply(opcode, a.status, a.payload);
    if (faulty) spoil(out, f, opcode, a);
    return out;
}

}  // namespace emu
