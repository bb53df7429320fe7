/*
 * Runs a line-based text service on a loopback TCP port that lets scripts drive a running
 * scale_emulator. Scripts can spoil replies with faults, set and read state fields, inspect
 * received frames, stop and restart scales, and fill folders with files. control_port owns an
 * io_context that runs on its own thread. Each accepted connection becomes a control_session that
 * reads one line, passes it to control_reply and writes back one line before reading the next.
 * control_reply trims and splits the line, and run dispatches on the first word. Any rejected
 * input becomes a bad_command, which is answered as an "error" line.
 */
#include "control.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include <boost/asio.hpp>

namespace emu {

namespace {

// Caps the read buffer. A line this long without a newline ends the read with not_found.
constexpr std::size_t max_line = 4096;

// Thrown for every input that run rejects. control_reply turns its text into the reply "error
// <text>".
struct bad_command {
    std::string text;
};

const std::map<std::string, fault_kind>& fault_kinds() {
    // Scripts type these names with dashes. dashes_to_underscores converts a name before lookup,
    // and the help lists them with dashes.
    static const std::map<std::string, fault_kind> kinds = {
        {"none", fault_kind::none},
        {"status", fault_kind::status},
        {"silence", fault_kind::silence},
        {"delay", fault_kind::delay},
        {"short_reply", fault_kind::short_reply},
        {"no_stx", fault_kind::no_stx},
        {"wrong_len", fault_kind::wrong_len},
        {"truncate_payload", fault_kind::truncate_payload},
        {"huge_length", fault_kind::huge_length},
        {"negative_length", fault_kind::negative_length},
        {"close_before_length", fault_kind::close_before_length},
        {"close_after_length", fault_kind::close_after_length},
        {"drop", fault_kind::drop},
        {"wrong_opcode", fault_kind::wrong_opcode},
        {"duplicate", fault_kind::duplicate},
        {"zero_size", fault_kind::zero_size},
        {"close_mid_reply", fault_kind::close_mid_reply},
    };
    return kinds;
}

// long long: the u32 fields need the full range on 32-bit builds too.
long long number(const std::string& word, long long low, long long high) {
    // The whole word must be a decimal number inside [low, high]. For example, "12x", "", a value
    // out of range, or one past long long (errno set) all throw bad_command.
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(word.c_str(), &end, 10);
    if (word.empty() || *end != '\0' || errno != 0 || v < low || v > high)
        throw bad_command{"bad number " + word};
    return v;
}

bytes hex_opcode(const std::string& word) {
    // An empty opcode stands for every request, as the help describes for "*".
    if (word == "*") return {};
    // For example, "AE" gives {0xAE} and "FF17" gives {0xFF, 0x17}. Four digits must begin with
    // FF, so "1234" is rejected. The isxdigit check keeps signs and blanks from reaching stoul.
    if (word.size() != 2 && word.size() != 4) throw bad_command{"bad opcode " + word};
    bytes out;
    for (std::size_t i = 0; i < word.size(); i += 2) {
        std::string pair = word.substr(i, 2);
        if (!std::all_of(pair.begin(), pair.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
            throw bad_command{"bad opcode " + word};
        out.push_back(static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16)));
    }
    if (out.size() == 2 && out[0] != 0xFF) throw bad_command{"bad opcode " + word};
    return out;
}

// Uppercase, two digits per byte, with no separators; for example, {0xFF, 0x17} gives "FF17".
std::string hex(const bytes& b) {
    std::string s;
    char two[3];
    for (std::uint8_t v : b) {
        std::snprintf(two, sizeof two, "%02X", v);
        s += two;
    }
    return s;
}

std::string dashes_to_underscores(std::string s) {
    std::replace(s.begin(), s.end(), '-', '_');
    return s;
}

// Fields a script may set: name -> setter from the value text.
using setter = std::function<void(scale_state&, const std::string&)>;
const std::map<std::string, setter>& settable() {
    // Each number is parsed within the range of its field's type, so the casts never wrap. A bad
    // value throws before any assignment. The serial and password take the text as given.
    static const std::map<std::string, setter> fields = {
        {"weight", [](scale_state& s, const std::string& v) { s.record.weight = static_cast<std::int16_t>(number(v, -32768, 32767)); }},
        {"tare", [](scale_state& s, const std::string& v) { s.record.tare = static_cast<std::uint16_t>(number(v, 0, 65535)); }},
        {"price", [](scale_state& s, const std::string& v) { s.record.price = static_cast<std::uint32_t>(number(v, 0, 4294967295LL)); }},
        {"cost", [](scale_state& s, const std::string& v) { s.record.cost = static_cast<std::uint32_t>(number(v, 0, 4294967295LL)); }},
        {"weight-device-mode", [](scale_state& s, const std::string& v) { s.record.weight_device_mode = static_cast<std::uint8_t>(number(v, 0, 255)); }},
        {"printer-mode", [](scale_state& s, const std::string& v) { s.record.printer_mode = static_cast<std::uint8_t>(number(v, 0, 255)); }},
        {"serial", [](scale_state& s, const std::string& v) { s.serial = v; }},
        {"password", [](scale_state& s, const std::string& v) { s.password = v; }},
        {"protocol-major", [](scale_state& s, const std::string& v) { s.protocol_major = static_cast<std::uint8_t>(number(v, 0, 255)); }},
        {"protocol-minor", [](scale_state& s, const std::string& v) { s.protocol_minor = static_cast<std::uint8_t>(number(v, 0, 255)); }},
        {"model-version", [](scale_state& s, const std::string& v) { s.model_version = static_cast<std::uint8_t>(number(v, 0, 255)); }},
        {"group-code-mode", [](scale_state& s, const std::string& v) { s.group_code_mode = static_cast<std::uint8_t>(number(v, 0, 255)); }},
    };
    return fields;
}

// Values a script may read: name -> text of the value.
using getter = std::function<std::string(scale&)>;
const std::map<std::string, getter>& readable() {
    // Wraps a reader of scale_state so that it runs inside with_state. The entries built without
    // it read the scale object directly.
    auto field = [](auto read) {
        return [read](scale& sc) { return sc.with_state([&](scale_state& s) { return read(s); }); };
    };
    static const std::map<std::string, getter> fields = {
        {"beeps", field([](scale_state& s) { return std::to_string(s.beeps); })},
        {"zero-calls", field([](scale_state& s) { return std::to_string(s.zero_calls); })},
        {"tare-calls", field([](scale_state& s) { return std::to_string(s.tare_calls); })},
        {"reloads", field([](scale_state& s) { return std::to_string(s.reloads); })},
        {"plu-count", field([](scale_state& s) { return std::to_string(s.plu_numbers()); })},
        {"message-count", field([](scale_state& s) { return std::to_string(s.message_numbers()); })},
        {"weight", field([](scale_state& s) { return std::to_string(s.record.weight); })},
        {"tare", field([](scale_state& s) { return std::to_string(s.record.tare); })},
        {"serial", field([](scale_state& s) { return s.serial; })},
        {"group-code-mode", field([](scale_state& s) { return std::to_string(s.group_code_mode); })},
        {"connections", [](scale& sc) { return std::to_string(sc.connections()); }},
        {"frames", [](scale& sc) { return std::to_string(sc.frames().size()); }},
        {"malformed", [](scale& sc) { return std::to_string(sc.malformed()); }},
        {"address", [](scale& sc) { return sc.address(); }},
        {"port", [](scale& sc) { return std::to_string(sc.port()); }},
        {"running", [](scale& sc) { return std::string(sc.running() ? "1" : "0"); }},
    };
    return fields;
}

scale& pick(scale_emulator& em, const std::string& word) {
    // number bounds the index first, and then it is checked against the number of scales.
    long long i = number(word, 0, 1LL << 20);
    if (static_cast<std::size_t>(i) >= em.size()) throw bad_command{"no scale " + word};
    return em.at(static_cast<std::size_t>(i));
}

struct words {
    std::vector<std::string> w;
    // Start offsets are kept so that the state verb can take the rest of the raw line as its
    // value.
    std::vector<std::size_t> at;  // where each word starts in the line
};

// Splits on runs of whitespace and ignores leading and trailing blanks. For example, " a  bc"
// gives the words a and bc, starting at 1 and 4.
words split(const std::string& line) {
    words out;
    std::size_t i = 0;
    while (true) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i == line.size()) return out;
        std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        out.w.push_back(line.substr(start, i - start));
        out.at.push_back(start);
    }
}

std::string run(scale_emulator& em, const words& line_words, const std::string& line) {
    const std::vector<std::string>& w = line_words.w;
    // The bounds count every word, the verb included.
    auto need = [&](std::size_t low, std::size_t high) {
        if (w.size() < low || w.size() > high) throw bad_command{"wrong number of words for " + w[0]};
    };
    const std::string& verb = w[0];
    if (verb == "scales") {
        need(1, 1);
        return std::to_string(em.size());
    }
    if (verb == "fault") {
        // Four to six words are allowed. Value and times are optional and counted by place, so a
        // times word needs a value word before it.
        need(4, 6);
        scale& sc = pick(em, w[1]);
        auto kind = fault_kinds().find(dashes_to_underscores(w[3]));
        if (kind == fault_kinds().end()) throw bad_command{"unknown fault " + w[3]};
        fault f;
        f.kind = kind->second;
        // Fields not given keep the defaults of fault.
        if (w.size() > 4) f.value = static_cast<int>(number(w[4], -1000000, 1000000));
        if (w.size() > 5) f.times = static_cast<int>(number(w[5], -1, 1000000));
        // Faults are set per opcode byte string. The empty one from "*" stands for every request.
        sc.set_fault(hex_opcode(w[2]), f);
        return "";
    }
    if (verb == "clear") {
        need(2, 2);
        scale& sc = pick(em, w[1]);
        // Clearing removes both the faults and the recorded frames of that scale.
        sc.clear_faults();
        sc.clear_frames();
        return "";
    }
    if (verb == "frames") {
        need(2, 3);
        scale& sc = pick(em, w[1]);
        auto frames = sc.frames();
        if (w.size() == 2) return std::to_string(frames.size());
        if (w[2] != "last") throw bad_command{"unknown frames option " + w[2]};
        // With no frame received yet, "last" has nothing to show and is reported as an error.
        if (frames.empty()) throw bad_command{"no frame"};
        return hex(frames.back().frame);
    }
    if (verb == "state") {
        // There is only a lower bound, because the value runs to the end of the line.
        if (w.size() < 4) throw bad_command{"wrong number of words for state"};
        scale& sc = pick(em, w[1]);
        auto set = settable().find(w[2]);
        if (set == settable().end()) throw bad_command{"unknown field " + w[2]};
        // The value is the rest of the line, so a serial number may hold blanks.
        std::string value = line.substr(line_words.at[3]);
        // The setter runs inside with_state. A parse failure throws out of it before the field is
        // assigned, so the field keeps its old value.
        sc.with_state([&](scale_state& s) { set->second(s, value); });
        return "";
    }
    if (verb == "fill-folder") {
        // Each name is its number padded with 'n' to the length: listings as long as a scale's can get.
        // Such a listing comes in pages of 200 names (52 KB at the longest): every page looks through
        // all files.
        need(5, 5);
        scale& sc = pick(em, w[1]);
        const auto count = static_cast<std::size_t>(number(w[3], 0, 65535));
        // The minimum of 5 means names are never cut short. The largest index, 65534, has five
        // digits. For example, k = 12 with length 5 gives "12nnn".
        const auto length = static_cast<std::size_t>(number(w[4], 5, 255));
        sc.with_state([&](scale_state& s) {
            for (std::size_t k = 0; k < count; ++k) {
                std::string name = std::to_string(k);
                name.resize(length, 'n');
                // Files are keyed as folder/name. An existing file of the same key is replaced by
                // an empty one.
                s.files.files[w[2] + "/" + name] = emu_file::of({});
            }
            // The page size is set on the scale's file state, not on this folder alone.
            s.files.listing_page = 200;
        });
        return "";
    }
    if (verb == "stop" || verb == "restart") {
        need(2, 2);
        // The index is checked here directly, because stop and restart take the index rather than
        // a scale.
        const std::size_t i = static_cast<std::size_t>(number(w[1], 0, 1LL << 20));
        if (i >= em.size()) throw bad_command{"no scale " + w[1]};
        if (verb == "stop")
            em.stop(i);
        else
            em.restart(i);
        return "";
    }
    if (verb == "get") {
        need(3, 3);
        scale& sc = pick(em, w[1]);
        auto get = readable().find(w[2]);
        if (get == readable().end()) throw bad_command{"unknown field " + w[2]};
        // The getter's text becomes the value after "ok".
        return get->second(sc);
    }
    throw bad_command{"unknown command " + verb};
}

}  // namespace

namespace {

// The names of a table, wrapped to the help's column.
template <class Map> std::string names_of(const Map& table, bool dashes) {
    // Each output line starts with a 40-space indent. A new line begins when the name and its
    // separator would take the line's names past 60 characters. With dashes, underscores are shown
    // as dashes, as scripts type fault kinds.
    const std::string indent(40, ' ');
    std::string out = indent, line;
    for (const auto& entry : table) {
        std::string name = entry.first;
        if (dashes) std::replace(name.begin(), name.end(), '_', '-');
        if (!line.empty() && line.size() + name.size() + 2 > 60) {
            out += line + ",\n" + indent;
            line.clear();
        }
        line += (line.empty() ? "" : ", ") + name;
    }
    return out + line + "\n";
}

}  // namespace

std::string control_help() {
    // The name lists are taken from the same tables that run uses, so the help lists exactly the
    // names that run accepts.
    return "Control commands, one per line; each line is answered with one line: \"ok\" (with the value)\n"
           "or \"error <why>\". <i> is a scale's index, 0 for the first.\n"
           "  scales                                the number of scales\n"
           "  fault <i> <opcode|*> <kind> [value] [times]\n"
           "                                        spoil the replies to one opcode (hex: 11, FF17) or to\n"
           "                                        every request (*); value: the status of `status`, the\n"
           "                                        ms of `delay`, the bytes kept by `short-reply` and\n"
           "                                        `truncate-payload` (the other kinds take it and leave it\n"
           "                                        unused); times: only the next k requests (default every\n"
           "                                        one). Words count by place: times is the word after a\n"
           "                                        value, so `fault 0 AE silence 0 1` silences the next\n"
           "                                        request of opcode AE, while `fault 0 AE silence 1` takes\n"
           "                                        1 as the value and silences every one. Kinds:\n" +
           names_of(fault_kinds(), true) +
           "                                        Over UDP, silence and the kinds that end a TCP stream\n"
           "                                        (huge-length, negative-length, close-*, drop) leave\n"
           "                                        the request unanswered; duplicate sends the datagram\n"
           "                                        twice, zero-size an empty one.\n"
           "  clear <i>                             remove the scale's faults and recorded frames\n"
           "  frames <i> [last]                     the number of frames received, or the last in hex\n"
           "  state <i> <field> <value>             set a field of the scale's state:\n" +
           names_of(settable(), false) +
           "  get <i> <field>                       read a value:\n" +
           names_of(readable(), false) +
           "  stop <i>                              take the scale down: new TCP connections refused,\n"
           "                                        open ones closed, UDP requests unanswered\n"
           "  restart <i>                           bring it back on the same address and port, with\n"
           "                                        the state it had\n"
           "  fill-folder <i> <folder> <n> <length> put n empty files of names that long (5 to 255) into\n"
           "                                        the folder, listed 200 names a page\n";
}

std::string control_reply(scale_emulator& emulator, const std::string& line) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
    words w = split(text);
    // A blank line is answered here, so run can always read w[0].
    if (w.w.empty()) return "error empty command";
    try {
        std::string result = run(emulator, w, text);
        // A verb that returns an empty string is answered with a bare "ok".
        return result.empty() ? "ok" : "ok " + result;
    } catch (const bad_command& e) {
        return "error " + e.text;
    } catch (const std::exception& e) {
        // Any other standard exception, such as one from the emulator's calls, also becomes an
        // error line, and the session goes on reading.
        return std::string("error ") + e.what();
    }
}

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// Each handler captures a shared pointer to the session, which keeps it alive. The session ends
// once no pending handler holds it.
class control_session : public std::enable_shared_from_this<control_session> {
public:
    control_session(tcp::socket socket, scale_emulator& em) : socket_(std::move(socket)), in_(max_line), em_(em) {}

    void read() {
        auto self = shared_from_this();
        // n counts up to and including the newline. Bytes received after it stay in the buffer for
        // the next read.
        asio::async_read_until(socket_, in_, '\n', [this, self](boost::system::error_code ec, std::size_t n) {
            if (ec) {
                // An over-long line cannot be answered as a command; say so and hang up.
                if (ec == asio::error::not_found) write("error line too long\n", false);
                return;
            }
            std::string line(asio::buffers_begin(in_.data()), asio::buffers_begin(in_.data()) + static_cast<std::ptrdiff_t>(n));
            in_.consume(n);
            // The next read starts only after this write completes. Commands on one connection are
            // therefore answered one at a time, in order.
            write(control_reply(em_, line) + "\n", true);
        });
    }

private:
    void write(std::string text, bool go_on) {
        // The text is held in shared ownership so that its buffer lives until the write completes.
        auto msg = std::make_shared<std::string>(std::move(text));
        auto self = shared_from_this();
        asio::async_write(socket_, asio::buffer(*msg), [this, self, msg, go_on](boost::system::error_code ec, std::size_t) {
            if (!ec && go_on) read();
        });
    }

    tcp::socket socket_;
    asio::streambuf in_;
    scale_emulator& em_;
};

}  // namespace

struct control_port::impl {
    impl(scale_emulator& em, unsigned short port)
        : em(em), acceptor(io, tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port)) {}

    void accept() {
        acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
            // An aborted accept comes from stopping the io_context and ends the loop. Other errors
            // skip that socket and keep accepting.
            if (ec == asio::error::operation_aborted) return;
            if (!ec) std::make_shared<control_session>(std::move(socket), em)->read();
            accept();
        });
    }

    scale_emulator& em;
    // io is declared before acceptor, so it is built first. The acceptor's construction needs it.
    asio::io_context io;
    tcp::acceptor acceptor;
    std::thread thread;
};

control_port::control_port(scale_emulator& emulator, unsigned short port) : impl_(std::make_unique<impl>(emulator, port)) {
    // The accept is queued before the thread starts, so run has work and does not return at once.
    impl_->accept();
    impl_->thread = std::thread([this] { impl_->io.run(); });
}

control_port::~control_port() {
    // Stopping makes run return. The join then waits for the thread before impl_ and its sockets
    // are destroyed.
    impl_->io.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

// Reads the bound endpoint, so it gives the real port even when 0 was asked for.
unsigned short control_port::port() const { return impl_->acceptor.local_endpoint().port(); }

}  // namespace emu
