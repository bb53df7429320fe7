// File transfer benchmark: sending and fetching files of 10 MB and 100 MB to 1 and 8 emulated
// scales, over fresh TCP connections and over kept-open ones. Each rate is given as a ratio to the
// bare exchange rate of 60,000-byte packs measured in the same run (a hand-written client sending
// the same pack frames, or asking for the same packs, over one kept-open connection); a fetch also
// against a bare fetch that hashes and writes each pack before asking for the next. A fetch of the
// smaller size runs once more through a relay shaped like a 1 Gbit/s link with 0.2 ms of round-trip
// time, against the bare fetches through the same relay. Also the peak
// resident memory of each case as a multiple of the file size. Every case runs in a child process
// of its own, so that one case's peak memory is not another's.
//
//   file_transfer_bench [--sizes 10,100] [--scales 1,8]
//
// The figures go to standard output; the driver's own output goes nowhere.

#include <boost/asio.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "areas/areas.h"
#include "core/command_context.h"
#include "core/command_ids.h"
#include "core/device.h"
#include "core/param_ids.h"
#include "log/logger.h"
#include "scale_emulator.h"
#include "services/file_digest.h"
#include "services/files.h"
#include "utils/device_utils.h"

namespace asio = boost::asio;
namespace fs = std::filesystem;
using asio::ip::tcp;
using steady = std::chrono::steady_clock;

namespace {

constexpr int errors_only = 4;
constexpr std::size_t pack = 60000;
constexpr double mb = 1e6;

double seconds_since(steady::time_point start) { return std::chrono::duration<double>(steady::now() - start).count(); }

// ---- the bare client: hand-made pack frames over one kept-open connection ----

void put_le(std::vector<std::uint8_t>& b, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// STX, LEN (0xFF for a long frame), opcode, "1234", data; with the TCP size in front.
std::vector<std::uint8_t> framed(std::uint8_t opcode, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> body = {opcode, '1', '2', '3', '4'};
    body.insert(body.end(), data.begin(), data.end());
    std::vector<std::uint8_t> out;
    put_le(out, body.size() + 2, 4);
    out.push_back(0x02);
    out.push_back(body.size() <= 0xFE ? static_cast<std::uint8_t>(body.size()) : 0xFF);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

bool exchange(tcp::socket& s, const std::vector<std::uint8_t>& message, std::vector<std::uint8_t>& reply) {
    boost::system::error_code ec;
    asio::write(s, asio::buffer(message), ec);
    std::uint8_t prefix[4];
    if (!ec) asio::read(s, asio::buffer(prefix), ec);
    if (ec) return false;
    const std::uint32_t n = prefix[0] | prefix[1] << 8 | prefix[2] << 16 | static_cast<std::uint32_t>(prefix[3]) << 24;
    if (n < 4 || n > 70000) return false;
    reply.resize(n);
    asio::read(s, asio::buffer(reply), ec);
    return !ec && reply[0] == 0x02 && reply[3] == 0x00;
}

// A TCP relay on loopback that behaves like a link of 1 Gbit/s with 0.2 ms of round-trip time: a chunk
// leaves 0.1 ms after its last byte has crossed the link at its rate. One thread per direction of each
// connection, which suits one request at a time.
class shaped_link {
public:
    static constexpr double bytes_per_second = 125e6;
    static constexpr std::chrono::microseconds one_way{100};

    explicit shaped_link(const tcp::endpoint& target)
        : target_(target), acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        accepting_ = std::thread([this] { accept_all(); });
    }
    ~shaped_link() {
        ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
        accepting_.join();
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            for (auto& s : sockets_) ::shutdown(s->native_handle(), SHUT_RDWR);
        }
        for (std::thread& t : pumps_) t.join();
    }
    unsigned short port() const { return acceptor_.local_endpoint().port(); }

private:
    void accept_all() {
        while (true) {
            auto client = std::make_shared<tcp::socket>(io_);
            boost::system::error_code ec;
            acceptor_.accept(*client, ec);
            if (ec) return;
            auto server = std::make_shared<tcp::socket>(io_);
            server->connect(target_, ec);
            if (ec) continue;
            client->set_option(tcp::no_delay(true));
            server->set_option(tcp::no_delay(true));
            const std::lock_guard<std::mutex> lock(mutex_);
            sockets_.push_back(client);
            sockets_.push_back(server);
            pumps_.emplace_back([client, server] { pump(*client, *server); });
            pumps_.emplace_back([client, server] { pump(*server, *client); });
        }
    }

    static void pump(tcp::socket& from, tcp::socket& to) {
        std::vector<std::uint8_t> chunk(1 << 18);
        auto link_free = steady::now();
        while (true) {
            boost::system::error_code ec;
            const std::size_t n = from.read_some(asio::buffer(chunk), ec);
            if (ec) break;
            const auto arrived = steady::now();
            link_free = std::max(link_free, arrived) +
                        std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(static_cast<double>(n) / bytes_per_second));
            std::this_thread::sleep_until(link_free + one_way);
            asio::write(to, asio::buffer(chunk.data(), n), ec);
            if (ec) break;
        }
        boost::system::error_code ignored;
        to.shutdown(tcp::socket::shutdown_send, ignored);
    }

    tcp::endpoint target_;
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::thread accepting_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<tcp::socket>> sockets_;
    std::vector<std::thread> pumps_;
};

// What the bare fetch does with each pack besides asking for it.
enum class in_line { nothing, hash_and_write };

// MB/s of the pack exchange itself: `packs` packs sent (products file, 1F) or fetched (1E), through
// `via` (the scale itself or a relay in front of it).
double bare_rate(emu::scale& scale, const tcp::endpoint& via, bool send, int packs, in_line extra, const fs::path& work) {
    scale.with_state([&](emu::scale_state& s) {
        s.files.keep_content = false;
        s.files.outgoing[0x1E] = emu::emu_file::generated(static_cast<std::uint64_t>(packs + 1) * pack);
        return 0;
    });
    asio::io_context io;
    tcp::socket s(io);
    s.connect(via);
    s.set_option(tcp::no_delay(true));
    std::vector<std::uint8_t> reply;
    std::vector<std::uint8_t> start(1, send ? 0x02 : 0x06);
    if (send) {
        start.resize(17, 0);  // a digest never checked: no pack is the last
        start.push_back(0x04);
        put_le(start, static_cast<std::uint64_t>(packs + 1) * pack, 8);
    }
    if (!exchange(s, framed(send ? 0x1F : 0x1E, start), reply)) throw std::runtime_error("bare start failed");
    std::vector<std::uint8_t> request = {0x03};
    services::md5_digest digest;
    std::ofstream out;
    if (extra == in_line::hash_and_write) out.open(work / "bare.bin", std::ios::binary | std::ios::trunc);
    const auto begin = steady::now();
    for (int k = 0; k < packs; ++k) {
        if (send) {
            request.assign({0x03, 0x00});
            put_le(request, static_cast<std::uint64_t>(k) * pack, 4);
            put_le(request, pack, 2);
            request.resize(request.size() + pack, static_cast<std::uint8_t>(k));
        }
        if (!exchange(s, framed(send ? 0x1F : 0x1E, request), reply)) throw std::runtime_error("bare pack failed");
        if (extra == in_line::hash_and_write && reply.size() > 11) {
            // Past STX, LEN, opcode, status, the last flag, the offset and the count.
            const auto* data = reinterpret_cast<const std::byte*>(reply.data()) + 11;
            const std::size_t n = reply.size() - 11;
            digest.add(data, n);
            out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
        }
        if (k % 64 == 0) scale.clear_frames();
    }
    if (extra == in_line::hash_and_write) {
        digest.finish();
        out.close();
    }
    const double rate = static_cast<double>(packs) * pack / mb / seconds_since(begin);
    std::error_code ec;
    fs::remove(work / "bare.bin", ec);
    return rate;
}

// ---- one case of the driver ----

struct case_spec {
    bool send;
    std::size_t megabytes;
    int scales;
    bool kept_open;
    bool transfer;  // false: the same setup without the transfer, for the memory baseline
    bool shaped = false;  // through a relay like a 1 Gbit/s link with 0.2 ms of round-trip time
};

void check(int code, const char* what) {
    if (code != 0) throw std::runtime_error(std::string(what) + " failed with " + std::to_string(code));
}

// Runs one case and returns the wall time of the transfer in seconds.
double run_case(const case_spec& c, const fs::path& work) {
    emu::options o;
    o.scales = c.scales;
    emu::scale_emulator emulator(o);
    const std::uint64_t size = static_cast<std::uint64_t>(c.megabytes) * 1000000;
    for (int i = 0; i < c.scales; ++i)
        emulator.at(static_cast<std::size_t>(i)).with_state([&](emu::scale_state& s) {
            s.files.keep_content = false;
            if (!c.send && c.transfer) s.files.outgoing[0x1E] = emu::emu_file::generated(size);
            return 0;
        });
    // The emulator records every frame; forget them as they come so its memory is not counted.
    std::atomic<bool> done{false};
    std::thread forget([&] {
        while (!done.load()) {
            for (int i = 0; i < c.scales; ++i) emulator.at(static_cast<std::size_t>(i)).clear_frames();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    double seconds = 0;
    std::vector<std::unique_ptr<shaped_link>> links;
    {
        device d;
        for (int i = 0; i < c.scales; ++i) {
            emu::scale& s = emulator.at(static_cast<std::size_t>(i));
            unsigned short port = s.port();
            std::string address = s.address();
            if (c.shaped) {
                links.push_back(std::make_unique<shaped_link>(tcp::endpoint(asio::ip::make_address(address), port)));
                port = links.back()->port();
                address = "127.0.0.1";
            }
            d.set_string_param(param::Ip, device_utils::wstr(address), false);
            d.set_string_param(param::Port, std::to_wstring(port), false);
            d.set_string_param(param::AdminPassword, L"1234", false);
            d.set_int_param(param::Protocol, 1, false);
            check(d.do_command(79), "listing a scale");
        }
        if (c.kept_open) {
            d.set_int_param(param::ConnectionType, 1, false);
            check(d.do_command(143), "kept-open mode");
        }
        d.set_int_param(param::ConnectTimeout, 2, false);
        check(d.do_command(0), "connect");
        // The fetch's digest poll waits 2 s for a real scale; the emulator is ready at once.
        command_context context(d, *find_command(cmd::get_file));
        context.area_state<services::file_waits>().poll = std::chrono::milliseconds(1);

        if (c.transfer) {
            const auto begin = steady::now();
            if (c.send) {
                d.set_int_param(param::FileType, 4, false);
                d.set_bytes_array_param(param::FilePath, device_utils::parse_byte_array_from_string((work / "content.bin").u8string()), false);
                check(d.do_command(cmd::send_file), "send_file");
            } else {
                d.set_int_param(param::FileType, 4, false);
                d.set_bytes_array_param(param::FolderForSaveFile, device_utils::parse_byte_array_from_string((work / "in").u8string()), false);
                check(d.do_command(cmd::get_file), "get_file");
            }
            seconds = seconds_since(begin);
        }
    }
    links.clear();
    done = true;
    forget.join();
    std::error_code ec;
    fs::remove_all(work / "in", ec);
    return seconds;
}

// The case in a child process: its seconds (-1 on failure) and its peak resident memory in bytes.
std::pair<double, double> in_child(const case_spec& c, const fs::path& work) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The driver prints its log and its progress trace; neither belongs in the figures.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        double seconds = -1;
        try {
            Logger::init_log("bench_");
            Logger::set_filter(errors_only);
            seconds = run_case(c, work);
        } catch (...) {
        }
        if (::write(fds[1], &seconds, sizeof seconds) != static_cast<ssize_t>(sizeof seconds)) _exit(2);
        _exit(0);
    }
    ::close(fds[1]);
    double seconds = -1;
    if (::read(fds[0], &seconds, sizeof seconds) != static_cast<ssize_t>(sizeof seconds)) seconds = -1;
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return {seconds, static_cast<double>(usage.ru_maxrss) * 1024.0};
}

std::vector<int> list_of(const char* text) {
    std::vector<int> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) out.push_back(std::atoi(item.c_str()));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    register_areas();
    std::vector<int> sizes = {10, 100}, scale_counts = {1, 8};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sizes") == 0) sizes = list_of(argv[i + 1]);
        if (std::strcmp(argv[i], "--scales") == 0) scale_counts = list_of(argv[i + 1]);
    }
    const fs::path work = fs::temp_directory_path() / ("ponderlink-file-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);

    // Baselines, best of three: the bare exchange alone, and the bare fetch that hashes and writes each
    // pack before it asks for the next; the same two through the shaped relay.
    double bare_send = 0, bare_fetch = 0, bare_fetch_stored = 0, shaped_fetch = 0, shaped_fetch_stored = 0;
    {
        Logger::init_log("bench_");
        Logger::set_filter(errors_only);
        emu::scale_emulator emulator;
        emu::scale& scale = emulator.at(0);
        const tcp::endpoint direct(asio::ip::make_address(scale.address()), scale.port());
        shaped_link link(direct);
        const tcp::endpoint relayed(asio::ip::make_address("127.0.0.1"), link.port());
        for (int round = 0; round < 3; ++round) {
            bare_send = std::max(bare_send, bare_rate(scale, direct, true, 300, in_line::nothing, work));
            bare_fetch = std::max(bare_fetch, bare_rate(scale, direct, false, 300, in_line::nothing, work));
            bare_fetch_stored = std::max(bare_fetch_stored, bare_rate(scale, direct, false, 300, in_line::hash_and_write, work));
            shaped_fetch = std::max(shaped_fetch, bare_rate(scale, relayed, false, 150, in_line::nothing, work));
            shaped_fetch_stored = std::max(shaped_fetch_stored, bare_rate(scale, relayed, false, 150, in_line::hash_and_write, work));
        }
    }
    std::printf("bare exchange of 60,000-byte packs, one scale, kept-open connection: send %.0f MB/s, fetch %.0f MB/s,\n"
                "fetch that hashes and writes each pack in line %.0f MB/s; through the relay shaped to 1 Gbit/s and\n"
                "0.2 ms round trip: fetch %.0f MB/s, hashing and writing in line %.0f MB/s\n\n",
                bare_send, bare_fetch, bare_fetch_stored, shaped_fetch, shaped_fetch_stored);
    std::printf("| direction | link | file | scales | connection | MB/s (all scales) | ratio to bare | to bare fetch that hashes and writes | peak memory | (peak - idle) / file |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    const auto row = [&](const case_spec& spec) {
        case_spec idle = spec;
        idle.transfer = false;
        const auto [seconds, peak] = in_child(spec, work);
        const auto [unused, idle_peak] = in_child(idle, work);
        (void)unused;
        const double bytes = static_cast<double>(spec.megabytes) * mb;
        const char* const link_name = spec.shaped ? "1 Gbit/s, 0.2 ms" : "loopback";
        const char* const connection = spec.kept_open ? "kept-open" : "fresh";
        if (seconds <= 0) {
            std::printf("| %s | %s | %zu MB | %d | %s | failed | | | | |\n", spec.send ? "send" : "fetch", link_name, spec.megabytes,
                        spec.scales, connection);
            return;
        }
        const double rate = bytes * spec.scales / mb / seconds;
        const double base = spec.send ? bare_send : spec.shaped ? shaped_fetch : bare_fetch;
        const double stored = spec.shaped ? shaped_fetch_stored : bare_fetch_stored;
        char to_stored[32] = "";
        if (!spec.send) std::snprintf(to_stored, sizeof to_stored, "%.2f", rate / stored);
        std::printf("| %s | %s | %zu MB | %d | %s | %.0f | %.2f | %s | %.0f MB | %.3f |\n", spec.send ? "send" : "fetch", link_name,
                    spec.megabytes, spec.scales, connection, rate, rate / base, to_stored, peak / mb, (peak - idle_peak) / bytes);
        std::fflush(stdout);
    };

    for (int megabytes : sizes) {
        {
            // The file is made in the parent, before the children: no child holds it.
            std::ofstream out(work / "content.bin", std::ios::binary | std::ios::trunc);
            std::vector<char> chunk(1 << 20);
            for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 7 + i / 251);
            for (int m = 0; m < megabytes; ++m) out.write(chunk.data(), 1000000);
        }
        for (bool send : {true, false})
            for (int scales : scale_counts)
                for (bool kept_open : {false, true}) row({send, static_cast<std::size_t>(megabytes), scales, kept_open, true});
        // On the shaped link a fetch of one scale over its kept-open connection: 10 MB take about a tenth of a second.
        if (megabytes <= 20) row({false, static_cast<std::size_t>(megabytes), 1, true, true, true});
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return 0;
}
