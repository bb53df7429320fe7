// Transport benchmark: how much the driver's request path costs on top of the least a Boost.Asio
// client must do for the same exchange, and how one command scales with the number of listed
// scales. Each comparison is a ratio to a baseline measured in the same run against the same
// emulator, so the ratios compare across machines even though the absolute times do not.
//
//   transport_bench [--requests N] [--group-requests M]
//
// N requests per transport for the library and for the bare client (default 20000);
// M commands per group size and mode (default N / 20, at least 10).

#include <boost/asio.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/device.h"
#include "core/param_ids.h"
#include "log/logger.h"
#include "scale_emulator.h"
#include "utils/device_utils.h"

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;
using clock_type = std::chrono::steady_clock;

namespace {

constexpr int log_filter = 4;  // errors only: the hex dumps of every request would dominate
constexpr auto exchange_bound = std::chrono::seconds(1);
constexpr int warm_up = 50;
constexpr int rounds = 10;  // the clients and cases take turns, so drift and load from elsewhere hit all alike

// Serial-number query with the password "1234", written out by hand rather than by the driver.
constexpr std::array<std::uint8_t, 7> query_frame = {0x02, 0x05, 0xAE, 0x31, 0x32, 0x33, 0x34};
constexpr std::array<std::uint8_t, 11> query_frame_tcp = {0x07, 0x00, 0x00, 0x00, 0x02, 0x05,
                                                          0xAE, 0x31, 0x32, 0x33, 0x34};

enum class mode { one_shot_tcp = 0, kept_open_tcp = 1, udp = 2 };
struct mode_label {
    const char* single;  // in the one-scale table
    const char* group;   // in the group table
    const char* key;     // in the raw lines
};
constexpr mode_label mode_labels[] = {{"one-shot TCP", "normal TCP", "tcp_one_shot"},
                                      {"kept-open TCP", "kept-open TCP", "tcp_kept_open"},
                                      {"UDP", "normal UDP", "udp"}};
const mode_label& label(mode m) { return mode_labels[static_cast<int>(m)]; }

// Latencies of one kind of request, gathered over one or more timed blocks.
struct series {
    std::vector<double> us;
    double wall_s = 0;
    int failures = 0;

    double per_second() const { return wall_s > 0 ? static_cast<double>(us.size()) / wall_s : 0; }
    double mean() const {
        double sum = 0;
        for (double v : us) sum += v;
        return us.empty() ? 0 : sum / static_cast<double>(us.size());
    }
    double quantile(double q) const {
        if (us.empty()) return 0;
        std::vector<double> sorted = us;
        std::sort(sorted.begin(), sorted.end());
        return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))];
    }
    double median() const { return quantile(0.5); }
};

void time_block(series& s, int count, const std::function<bool()>& request) {
    const auto block_start = clock_type::now();
    for (int i = 0; i < count; ++i) {
        const auto t0 = clock_type::now();
        const bool ok = request();
        const auto t1 = clock_type::now();
        s.us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        if (!ok) ++s.failures;
    }
    s.wall_s += std::chrono::duration<double>(clock_type::now() - block_start).count();
}

void warm(int count, const std::function<bool()>& request) {
    for (int i = 0; i < count; ++i) request();
}

// The baseline: the same exchange with nothing but Boost.Asio. Each wait is bounded like the
// driver's, so a lost reply shows as a failure instead of a hang.
class bare_client {
public:
    bare_client(const std::string& address, unsigned short port)
        : tcp_endpoint_(asio::ip::make_address_v4(address), port),
          udp_endpoint_(asio::ip::make_address_v4(address), port) {}

    bool request(mode m) {
        switch (m) {
            case mode::one_shot_tcp: return one_shot_tcp();
            case mode::kept_open_tcp: return kept_open_tcp();
            case mode::udp: return datagram();
        }
        return false;
    }

private:
    // The endpoint is ready-made: the driver resolves the address on every request, and that
    // is part of what the ratio shows.
    bool one_shot_tcp() {
        tcp::socket s(io_);
        bool ok = false;
        s.async_connect(tcp_endpoint_, [&](const boost::system::error_code& ec) {
            if (!ec) start_tcp_exchange(s, ok);
        });
        run_bounded([&] { s.close(); });
        return ok;
    }

    bool kept_open_tcp() {
        if (!kept_ || !kept_->is_open()) {
            kept_ = std::make_unique<tcp::socket>(io_);
            boost::system::error_code ec;
            kept_->connect(tcp_endpoint_, ec);
            if (ec) return false;
        }
        bool ok = false;
        start_tcp_exchange(*kept_, ok);
        run_bounded([&] { kept_->close(); });
        return ok;
    }

    // A fresh socket per request, as the driver's UDP client has, so a late reply never meets
    // the next request.
    bool datagram() {
        udp::socket s(io_);
        boost::system::error_code ec;
        s.open(udp::v4(), ec);
        if (!ec) s.connect(udp_endpoint_, ec);
        if (ec) return false;
        bool ok = false;
        s.async_send(asio::buffer(query_frame), [&](const boost::system::error_code& e, std::size_t) {
            if (e) return;
            s.async_receive(asio::buffer(reply_), [&](const boost::system::error_code& r, std::size_t n) {
                ok = !r && reply_good(n);
            });
        });
        run_bounded([&] { s.close(); });
        return ok;
    }

    void start_tcp_exchange(tcp::socket& s, bool& ok) {
        asio::async_write(s, asio::buffer(query_frame_tcp), [&](const boost::system::error_code& e, std::size_t) {
            if (e) return;
            asio::async_read(s, asio::buffer(size_), [&](const boost::system::error_code& r, std::size_t) {
                if (r) return;
                const std::uint32_t n = static_cast<std::uint32_t>(size_[0]) | static_cast<std::uint32_t>(size_[1]) << 8 |
                                        static_cast<std::uint32_t>(size_[2]) << 16 | static_cast<std::uint32_t>(size_[3]) << 24;
                if (n > reply_.size()) return;
                asio::async_read(s, asio::buffer(reply_.data(), n), [&, n](const boost::system::error_code& b, std::size_t got) {
                    ok = !b && got == n && reply_good(n);
                });
            });
        });
    }

    // STX, a length byte that matches, the opcode echoed and status 0.
    bool reply_good(std::size_t n) const {
        return n >= 4 && reply_[0] == 0x02 && reply_[1] == static_cast<std::uint8_t>(n - 2) && reply_[2] == 0xAE &&
               reply_[3] == 0;
    }

    template <class Abort> void run_bounded(Abort abort) {
        io_.restart();
        io_.run_for(exchange_bound);
        if (!io_.stopped()) {
            abort();
            io_.restart();
            io_.run();
        }
    }

    asio::io_context io_;
    tcp::endpoint tcp_endpoint_;
    udp::endpoint udp_endpoint_;
    std::unique_ptr<tcp::socket> kept_;
    std::array<std::uint8_t, 4> size_{};
    std::array<std::uint8_t, 1024> reply_{};
};

// A driver object with the first `count` scales of the emulator listed, in the given mode.
std::unique_ptr<device> make_driver(emu::scale_emulator& e, std::size_t count, mode m) {
    auto dev = std::make_unique<device>();
    auto set_int = [&](ParamType p, int v) { dev->set_int_param(p, v, false); };
    auto set_str = [&](ParamType p, const std::string& v) {
        dev->set_string_param(p, device_utils::wstr(v), false);
    };
    for (std::size_t i = 0; i < count; ++i) {
        set_str(param::Ip, e.at(i).address());
        set_str(param::Port, std::to_string(e.at(i).port()));
        set_str(param::AdminPassword, "1234");
        set_int(param::Protocol, m == mode::udp ? 0 : 1);
        if (int r = dev->do_command(79)) throw std::runtime_error("listing a scale failed: " + std::to_string(r));
    }
    set_int(param::ConnectionType, m == mode::kept_open_tcp ? 1 : 0);
    if (int r = dev->do_command(143)) throw std::runtime_error("switching the connection mode failed: " + std::to_string(r));
    set_int(param::ConnectTimeout, 1);
    if (int r = dev->do_command(0)) throw std::runtime_error("connect failed: " + std::to_string(r));
    return dev;
}

struct settings {
    int requests = 20000;
    int group_requests = 0;
};

bool parse_args(int argc, char** argv, settings& s) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--requests" || a == "--group-requests") && i + 1 < argc) {
            const int v = std::atoi(argv[++i]);
            if (v <= 0) return false;
            (a == "--requests" ? s.requests : s.group_requests) = v;
        } else {
            return false;
        }
    }
    if (s.group_requests == 0) s.group_requests = std::max(10, s.requests / 20);
    return true;
}

// A part's table and raw lines, printed together once the part is over: the driver writes a
// console record each time a driver object is destroyed, which would otherwise split the table.
struct report {
    std::string table;
    std::string raw;
};

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void appendf(std::string& out, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

void add_raw(report& out, const char* part, const std::string& what, const series& s) {
    appendf(out.raw,
            "raw %s %s requests=%zu failures=%d wall_s=%.6f per_s=%.1f mean_us=%.2f median_us=%.2f p90_us=%.2f "
            "p99_us=%.2f min_us=%.2f max_us=%.2f\n",
            part, what.c_str(), s.us.size(), s.failures, s.wall_s, s.per_second(), s.mean(), s.median(),
            s.quantile(0.9), s.quantile(0.99), s.quantile(0.0), s.quantile(1.0));
}

// One scale: the driver against the bare client, per transport.
report bench_single_scale(const settings& cfg) {
    emu::scale_emulator emulator;
    emu::scale& scale = emulator.at(0);
    bare_client bare(scale.address(), scale.port());
    const int per_round = std::max(1, cfg.requests / rounds);

    report out;
    appendf(out.table, "\n1. One scale (%s), command 47 (serial number), %d requests per client in %d alternating rounds\n",
            scale.address().c_str(), per_round * rounds, rounds);
    appendf(out.table, "   %-14s %-8s %10s %10s %10s %7s | %8s %8s %8s\n", "transport", "client", "req/s", "mean us",
            "median us", "failed", "req/s", "mean", "median");
    appendf(out.table, "   %-14s %-8s %10s %10s %10s %7s | %26s\n", "", "", "", "", "", "", "library / bare");
    appendf(out.table, "   (a req/s ratio below 1 and latency ratios above 1 mean the library is slower)\n");

    for (mode m : {mode::one_shot_tcp, mode::kept_open_tcp, mode::udp}) {
        auto dev = make_driver(emulator, 1, m);
        const std::function<bool()> library_request = [&] { return dev->do_command(47) == 0; };
        const std::function<bool()> bare_request = [&] { return bare.request(m); };
        warm(warm_up, bare_request);
        warm(warm_up, library_request);

        series bare_s, lib_s;
        for (int r = 0; r < rounds; ++r) {
            time_block(bare_s, per_round, bare_request);
            time_block(lib_s, per_round, library_request);
            scale.clear_frames();  // the emulator records every frame; keep its memory flat
        }
        appendf(out.table, "   %-14s %-8s %10.0f %10.1f %10.1f %7d |\n", label(m).single, "bare", bare_s.per_second(),
                bare_s.mean(), bare_s.median(), bare_s.failures);
        appendf(out.table, "   %-14s %-8s %10.0f %10.1f %10.1f %7d | %8.2f %8.2f %8.2f\n", "", "library",
                lib_s.per_second(), lib_s.mean(), lib_s.median(), lib_s.failures,
                lib_s.per_second() / bare_s.per_second(), lib_s.mean() / bare_s.mean(),
                lib_s.median() / bare_s.median());
        add_raw(out, "single", std::string("transport=") + label(m).key + " client=bare", bare_s);
        add_raw(out, "single", std::string("transport=") + label(m).key + " client=library", lib_s);
    }
    return out;
}

// One command to 1, 8, 32 and 64 scales, as a ratio to one scale in the same mode. Every size
// and mode stands ready at once and they take turns in rounds, so load from elsewhere on the
// machine spreads over all of them instead of spoiling one.
report bench_group(const settings& cfg) {
    const std::size_t sizes[] = {1, 8, 32, 64};
    const mode modes[] = {mode::one_shot_tcp, mode::udp, mode::kept_open_tcp};
    const int per_round = std::max(1, cfg.group_requests / rounds);

    struct group_case {
        emu::scale_emulator* emulator;
        std::size_t scales;
        std::size_t mode_index;
        std::unique_ptr<device> dev;
        series s;
    };
    std::vector<std::unique_ptr<emu::scale_emulator>> emulators;
    std::vector<group_case> cases;  // destroyed before the emulators its drivers talk to
    for (std::size_t n : sizes) {
        emu::options o;
        o.scales = static_cast<int>(n);
        emulators.push_back(std::make_unique<emu::scale_emulator>(o));
        for (std::size_t k = 0; k < std::size(modes); ++k)
            cases.push_back({emulators.back().get(), n, k, make_driver(*emulators.back(), n, modes[k]), {}});
    }
    for (auto& c : cases) warm(3, [&c] { return c.dev->do_command(47) == 0; });
    for (int r = 0; r < rounds; ++r) {
        for (auto& c : cases) {
            time_block(c.s, per_round, [&c] { return c.dev->do_command(47) == 0; });
            for (std::size_t i = 0; i < c.scales; ++i) c.emulator->at(i).clear_frames();
        }
    }

    report out;
    appendf(out.table,
            "\n2. Command 47 to N scales on 127.0.0.1..N, all listed, %d commands per size and mode in %d rounds\n",
            per_round * rounds, rounds);
    appendf(out.table, "   %-14s %6s %10s %10s %10s %7s | %8s %8s\n", "mode", "scales", "cmd/s", "mean us",
            "median us", "failed", "mean", "median");
    appendf(out.table, "   %-14s %6s %10s %10s %10s %7s | %17s\n", "", "", "", "", "", "", "vs one scale");
    for (std::size_t k = 0; k < std::size(modes); ++k) {
        const series* one = nullptr;
        for (const auto& c : cases) {
            if (c.mode_index != k) continue;
            if (c.scales == 1) one = &c.s;
            appendf(out.table, "   %-14s %6zu %10.0f %10.1f %10.1f %7d | %8.2f %8.2f\n", c.scales == 1 ? label(modes[k]).group : "",
                    c.scales, c.s.per_second(), c.s.mean(), c.s.median(), c.s.failures, c.s.mean() / one->mean(),
                    c.s.median() / one->median());
            add_raw(out, "group", std::string("mode=") + label(modes[k]).key + " scales=" + std::to_string(c.scales), c.s);
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    settings cfg;
    if (!parse_args(argc, argv, cfg)) {
        std::fprintf(stderr, "usage: %s [--requests N] [--group-requests M]\n", argv[0]);
        return 2;
    }

    // The log folder goes under a throw-away HOME so a run leaves the user's own logs alone.
    const auto home = std::filesystem::temp_directory_path() / ("ponderlink-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    Logger::init_log("jni_");
    Logger::set_filter(log_filter);

    std::printf("\ntransport_bench: log prefix \"jni_\", HOME=%s, log filter %d (errors only); the driver still\n"
                "builds its log lines, only writing them is skipped. Ratios compare with a baseline of the same run.\n",
                home.c_str(), log_filter);

    const auto start = clock_type::now();
    int code = 0;
    try {
        const report single = bench_single_scale(cfg);
        const report group = bench_group(cfg);
        std::printf("%s%s\n%s%s", single.table.c_str(), group.table.c_str(), single.raw.c_str(), group.raw.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "transport_bench: %s\n", e.what());
        code = 1;
    }
    std::printf("\ntotal run time %.1f s\n", std::chrono::duration<double>(clock_type::now() - start).count());

    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return code;
}
