// Transport benchmark: how much the driver's request path costs on top of the least a Boost.Asio
// client must do for the same exchange, and how one command scales with the number of listed
// scales. Each comparison is a ratio to a baseline measured in the same run against the same
// emulator, so the ratios compare across machines even though the absolute times do not.
//
//   transport_bench [--requests N] [--group-requests M] [--latency-ms L] [--latency-requests K]
//
// N requests per transport for the library and for the bare client, at log level error and again at
// info (default 20000); M commands per group size and mode (default N / 20, at least 20); the group
// once more with every scale answering L ms late (default 5), K commands per size and mode (default 40).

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
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "areas/areas.h"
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

constexpr int log_error = 4;
constexpr int log_info = 2;  // the level a driver object starts with
constexpr auto exchange_bound = std::chrono::seconds(1);
constexpr int warm_up = 50;
constexpr int rounds = 20;  // the clients and cases take turns, so drift and load from elsewhere hit all alike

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

// Latencies of one kind of request, gathered over one or more timed blocks, and the rate of each block.
struct series {
    std::vector<double> us;
    std::vector<double> block_rates;  // requests per second of each timed block
    double wall_s = 0;
    int failures = 0;

    double per_second() const { return wall_s > 0 ? static_cast<double>(us.size()) / wall_s : 0; }
    double mean() const {
        double sum = 0;
        for (double v : us) sum += v;
        return us.empty() ? 0 : sum / static_cast<double>(us.size());
    }
    double quantile(double q) const { return quantile_of(us, q); }
    double median() const { return quantile(0.5); }

    static double quantile_of(std::vector<double> values, double q) {
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
    }
};

// Ratios taken round by round (both sides measured in the same round), summed up by their median and
// their quartiles: one disturbed round moves neither much.
struct ratio_set {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    double median() const { return series::quantile_of(values, 0.5); }
    double low() const { return series::quantile_of(values, 0.25); }
    double high() const { return series::quantile_of(values, 0.75); }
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
    const double wall = std::chrono::duration<double>(clock_type::now() - block_start).count();
    s.wall_s += wall;
    s.block_rates.push_back(wall > 0 ? count / wall : 0);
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

// The least a concurrent kept-open client must do for one command to a group: one connection per scale,
// every request written at once, every reply read on one I/O context. Each wait is bounded.
class bare_group {
public:
    bare_group(emu::scale_emulator& e, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            auto c = std::make_unique<connection>(io_);
            c->socket.connect(tcp::endpoint(asio::ip::make_address_v4(e.at(i).address()), e.at(i).port()));
            c->socket.set_option(tcp::no_delay(true));
            connections_.push_back(std::move(c));
        }
    }

    bool request() {
        std::size_t good = 0;
        for (auto& c : connections_) {
            connection* const k = c.get();
            asio::async_write(k->socket, asio::buffer(query_frame_tcp), [k, &good](const boost::system::error_code& e, std::size_t) {
                if (e) return;
                asio::async_read(k->socket, asio::buffer(k->size), [k, &good](const boost::system::error_code& r, std::size_t) {
                    const std::uint32_t n = static_cast<std::uint32_t>(k->size[0]) | static_cast<std::uint32_t>(k->size[1]) << 8 |
                                            static_cast<std::uint32_t>(k->size[2]) << 16 | static_cast<std::uint32_t>(k->size[3]) << 24;
                    if (r || n > k->reply.size()) return;
                    asio::async_read(k->socket, asio::buffer(k->reply.data(), n), [k, n, &good](const boost::system::error_code& b, std::size_t) {
                        if (!b && n >= 4 && k->reply[2] == 0xAE && k->reply[3] == 0) ++good;
                    });
                });
            });
        }
        io_.restart();
        io_.run_for(exchange_bound);
        if (!io_.stopped()) throw std::runtime_error("bare group exchange ran out of time");
        return good == connections_.size();
    }

private:
    struct connection {
        explicit connection(asio::io_context& io) : socket(io) {}
        tcp::socket socket;
        std::array<std::uint8_t, 4> size{};
        std::array<std::uint8_t, 1024> reply{};
    };
    asio::io_context io_;
    std::vector<std::unique_ptr<connection>> connections_;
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
    int latency_ms = 5;
    int latency_requests = 40;
};

bool parse_args(int argc, char** argv, settings& s) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        int* target = a == "--requests"           ? &s.requests
                      : a == "--group-requests"   ? &s.group_requests
                      : a == "--latency-ms"       ? &s.latency_ms
                      : a == "--latency-requests" ? &s.latency_requests
                                                  : nullptr;
        if (!target || i + 1 >= argc) return false;
        const int v = std::atoi(argv[++i]);
        if (v <= 0) return false;
        *target = v;
    }
    if (s.group_requests == 0) s.group_requests = std::max(rounds, s.requests / 20);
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

// One thread's own scale (an emulator of its own, so the scales do not share one serving thread), its
// driver object and its bare client.
struct lane {
    std::unique_ptr<emu::scale_emulator> emulator = std::make_unique<emu::scale_emulator>();
    bare_client bare{emulator->at(0).address(), emulator->at(0).port()};
    std::unique_ptr<device> dev;
    series bare_s, lib_s;
};

// Every lane runs `block` at once, each on a thread of its own (one lane runs on this thread); answers
// the requests per second of all lanes together.
double together(std::vector<lane>& lanes, std::size_t count, int per_lane, const std::function<void(lane&)>& block) {
    const auto start = clock_type::now();
    if (count == 1) {
        block(lanes[0]);
    } else {
        std::vector<std::thread> threads;
        for (std::size_t k = 0; k < count; ++k) threads.emplace_back([&block, &lanes, k] { block(lanes[k]); });
        for (std::thread& t : threads) t.join();
    }
    const double wall = std::chrono::duration<double>(clock_type::now() - start).count();
    return wall > 0 ? static_cast<double>(per_lane) * static_cast<double>(count) / wall : 0;
}

// One scale per thread: the driver against the bare client, per transport, at one log level. The two
// take turns round by round, the one that goes first alternating, and each round gives its own ratio.
// With several threads each has a driver object of its own, and each round also times one thread alone,
// so that the gain of the threads is a ratio within the round too.
report bench_single_scale(const settings& cfg, int level, const char* part, const char* level_name, std::size_t threads) {
    Logger::set_filter(level);
    std::vector<lane> lanes(threads);
    const int per_round = std::max(1, cfg.requests / rounds);

    report out;
    if (threads == 1)
        appendf(out.table, "\n%s. One scale (%s), command 47 (serial number), log level %s; %d requests per client in %d alternating rounds\n",
                part, lanes[0].emulator->at(0).address().c_str(), level_name, per_round * rounds, rounds);
    else
        appendf(out.table, "\n%s. %zu threads, each with a driver object and a scale of its own, log level %s; %d requests per thread and client in %d rounds\n",
                part, threads, level_name, per_round * rounds, rounds);
    appendf(out.table, "   %-14s %-8s %10s %10s %7s | %8s %13s %8s", "transport", "client", "req/s", "median us",
            "failed", "req/s", "(quartiles)", "median");
    if (threads > 1) appendf(out.table, " | %8s %13s", "req/s", "(quartiles)");
    appendf(out.table, "\n   %-14s %-8s %10s %10s %7s | %31s", "", "", "", "", "", "library / bare, median of rounds");
    if (threads > 1) appendf(out.table, " | %zu threads / 1 thread", threads);
    appendf(out.table, "\n");

    for (mode m : {mode::one_shot_tcp, mode::kept_open_tcp, mode::udp}) {
        for (lane& l : lanes) {
            l.dev = make_driver(*l.emulator, 1, m);
            l.bare_s = {};
            l.lib_s = {};
        }
        const auto library_block = [&](lane& l) { time_block(l.lib_s, per_round, [&] { return l.dev->do_command(47) == 0; }); };
        const auto bare_block = [&](lane& l) { time_block(l.bare_s, per_round, [&] { return l.bare.request(m); }); };
        for (lane& l : lanes) {
            warm(warm_up, [&] { return l.bare.request(m); });
            warm(warm_up, [&] { return l.dev->do_command(47) == 0; });
        }

        ratio_set rate_ratio, median_ratio, lib_gain, bare_gain;
        series alone_lib, alone_bare;  // one thread alone, only timed with several
        for (int r = 0; r < rounds; ++r) {
            std::vector<std::size_t> lib_from, bare_from;
            for (const lane& l : lanes) {
                lib_from.push_back(l.lib_s.us.size());
                bare_from.push_back(l.bare_s.us.size());
            }
            double lib_rate = 0, bare_rate = 0;
            if (r % 2 == 0) {
                bare_rate = together(lanes, threads, per_round, bare_block);
                lib_rate = together(lanes, threads, per_round, library_block);
            } else {
                lib_rate = together(lanes, threads, per_round, library_block);
                bare_rate = together(lanes, threads, per_round, bare_block);
            }
            rate_ratio.add(lib_rate / bare_rate);
            std::vector<double> lib_us, bare_us;
            for (std::size_t k = 0; k < threads; ++k) {
                lib_us.insert(lib_us.end(), lanes[k].lib_s.us.begin() + static_cast<std::ptrdiff_t>(lib_from[k]), lanes[k].lib_s.us.end());
                bare_us.insert(bare_us.end(), lanes[k].bare_s.us.begin() + static_cast<std::ptrdiff_t>(bare_from[k]), lanes[k].bare_s.us.end());
            }
            median_ratio.add(series::quantile_of(lib_us, 0.5) / series::quantile_of(bare_us, 0.5));
            if (threads > 1) {
                time_block(alone_lib, per_round, [&] { return lanes[0].dev->do_command(47) == 0; });
                time_block(alone_bare, per_round, [&] { return lanes[0].bare.request(m); });
                lib_gain.add(lib_rate / alone_lib.block_rates.back());
                bare_gain.add(bare_rate / alone_bare.block_rates.back());
            }
            for (lane& l : lanes) l.emulator->at(0).clear_frames();
        }
        series bare_all, lib_all;
        for (const lane& l : lanes) {
            bare_all.us.insert(bare_all.us.end(), l.bare_s.us.begin(), l.bare_s.us.end());
            lib_all.us.insert(lib_all.us.end(), l.lib_s.us.begin(), l.lib_s.us.end());
            bare_all.failures += l.bare_s.failures;
            lib_all.failures += l.lib_s.failures;
            // Threads run side by side: the wall time of all is that of one.
            bare_all.wall_s = std::max(bare_all.wall_s, l.bare_s.wall_s);
            lib_all.wall_s = std::max(lib_all.wall_s, l.lib_s.wall_s);
        }
        appendf(out.table, "   %-14s %-8s %10.0f %10.1f %7d |", label(m).single, "bare", bare_all.per_second(),
                bare_all.median(), bare_all.failures);
        if (threads > 1) appendf(out.table, " %31s | %8.2f (%4.2f..%4.2f)", "", bare_gain.median(), bare_gain.low(), bare_gain.high());
        appendf(out.table, "\n   %-14s %-8s %10.0f %10.1f %7d | %8.2f (%4.2f..%4.2f) %8.2f", "", "library",
                lib_all.per_second(), lib_all.median(), lib_all.failures, rate_ratio.median(), rate_ratio.low(),
                rate_ratio.high(), median_ratio.median());
        if (threads > 1) appendf(out.table, " | %8.2f (%4.2f..%4.2f)", lib_gain.median(), lib_gain.low(), lib_gain.high());
        appendf(out.table, "\n");
        const std::string what = std::string("level=") + level_name + " threads=" + std::to_string(threads) + " transport=" + label(m).key;
        add_raw(out, "single", what + " client=bare", bare_all);
        add_raw(out, "single", what + " client=library", lib_all);
        for (lane& l : lanes) l.dev.reset();
    }
    Logger::set_filter(log_error);
    return out;
}

// One command to 1, 8, 32 and 64 scales. Every size and mode stands ready at once and they take turns
// in rounds; each round gives the ratio of a size to one scale in the same mode, and of kept-open to
// normal TCP at the same size. `latency_ms` > 0 makes every scale answer that much later.
report bench_group(int per_round, int latency_ms, const char* part) {
    const std::size_t sizes[] = {1, 8, 32, 64};
    const mode modes[] = {mode::one_shot_tcp, mode::udp, mode::kept_open_tcp};
    constexpr std::size_t normal_tcp = 0, kept_open = 2;

    struct group_case {
        emu::scale_emulator* emulator;
        std::size_t scales;
        std::size_t mode_index;  // std::size(modes): the bare concurrent client
        std::unique_ptr<device> dev;
        std::unique_ptr<bare_group> bare;
        series s;
        ratio_set to_one;     // time of this case / one scale in the same mode
        ratio_set to_normal;  // time of kept-open / normal TCP at the same size
    };
    std::vector<std::unique_ptr<emu::scale_emulator>> emulators;
    std::vector<group_case> cases;  // destroyed before the emulators its drivers talk to
    for (std::size_t n : sizes) {
        emu::options o;
        o.scales = static_cast<int>(n);
        emulators.push_back(std::make_unique<emu::scale_emulator>(o));
        for (std::size_t k = 0; k < std::size(modes); ++k)
            cases.push_back({emulators.back().get(), n, k, make_driver(*emulators.back(), n, modes[k]), nullptr, {}, {}, {}});
        cases.push_back({emulators.back().get(), n, std::size(modes), nullptr,
                         std::make_unique<bare_group>(*emulators.back(), n), {}, {}, {}});
    }
    const auto run_case = [](group_case& c) { return c.dev ? c.dev->do_command(47) == 0 : c.bare->request(); };
    if (latency_ms > 0)
        for (auto& e : emulators)
            for (std::size_t i = 0; i < e->size(); ++i) e->at(i).set_fault({}, {emu::fault_kind::delay, latency_ms, -1});
    const auto find = [&cases](std::size_t scales, std::size_t k) -> const group_case& {
        for (const auto& c : cases)
            if (c.scales == scales && c.mode_index == k) return c;
        throw std::logic_error("no such case");
    };
    for (auto& c : cases) warm(3, [&] { return run_case(c); });
    for (int r = 0; r < rounds; ++r) {
        for (auto& c : cases) {
            time_block(c.s, per_round, [&] { return run_case(c); });
            for (std::size_t i = 0; i < c.scales; ++i) c.emulator->at(i).clear_frames();
        }
        for (auto& c : cases) {
            c.to_one.add(find(1, c.mode_index).s.block_rates.back() / c.s.block_rates.back());
            if (c.mode_index == kept_open || c.mode_index == std::size(modes))
                c.to_normal.add(find(c.scales, normal_tcp).s.block_rates.back() / c.s.block_rates.back());
        }
    }

    report out;
    if (latency_ms > 0)
        appendf(out.table, "\n%s. As 2, every scale answering %d ms late; %d commands per size and mode in %d rounds\n", part,
                latency_ms, per_round * rounds, rounds);
    else
        appendf(out.table,
                "\n%s. Command 47 to N scales on 127.0.0.1..N, all listed, log level error; %d commands per size and mode in %d rounds\n",
                part, per_round * rounds, rounds);
    appendf(out.table, "   %-14s %6s %10s %10s %7s | %7s %14s | %7s %13s\n", "mode", "scales", "cmd/s", "median us", "failed",
            "time", "(quartiles)", "time", "(quartiles)");
    appendf(out.table, "   %-14s %6s %10s %10s %7s | %22s | %21s\n", "", "", "", "", "", "vs one scale, same mode",
            "kept-open / normal");
    for (std::size_t k = 0; k <= std::size(modes); ++k) {
        const char* const name = k < std::size(modes) ? label(modes[k]).group : "bare kept-open";
        const char* const key = k < std::size(modes) ? label(modes[k]).key : "bare_kept_open";
        for (const auto& c : cases) {
            if (c.mode_index != k) continue;
            appendf(out.table, "   %-14s %6zu %10.0f %10.1f %7d | %7.2f (%5.2f..%5.2f)", c.scales == 1 ? name : "",
                    c.scales, c.s.per_second(), c.s.median(), c.s.failures, c.to_one.median(), c.to_one.low(), c.to_one.high());
            if (k == kept_open || k == std::size(modes))
                appendf(out.table, " | %7.2f (%4.2f..%4.2f)\n", c.to_normal.median(), c.to_normal.low(), c.to_normal.high());
            else
                appendf(out.table, " |\n");
            add_raw(out, "group", std::string("latency_ms=") + std::to_string(latency_ms) + " mode=" + key +
                                      " scales=" + std::to_string(c.scales), c.s);
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    register_areas();
    settings cfg;
    if (!parse_args(argc, argv, cfg)) {
        std::fprintf(stderr, "usage: %s [--requests N] [--group-requests M] [--latency-ms L] [--latency-requests K]\n", argv[0]);
        return 2;
    }

    // The log folder goes under a throw-away HOME so a run leaves the user's own logs alone.
    const auto home = std::filesystem::temp_directory_path() / ("ponderlink-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    // The driver's console records go to a file there, as a service's standard output would; the
    // tables go to the standard output this program was given.
    std::fflush(stdout);
    FILE* const tables = ::fdopen(::dup(STDOUT_FILENO), "w");
    const std::string console_file = (home / "console.log").string();
    const int console = ::open(console_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!tables || console < 0 || ::dup2(console, STDOUT_FILENO) < 0) {
        std::fprintf(stderr, "transport_bench: cannot set the console file up\n");
        return 1;
    }
    ::close(console);
    Logger::init_log("jni_");
    Logger::set_filter(log_error);

    std::fprintf(tables,
                 "\ntransport_bench: log prefix \"jni_\", HOME=%s, the driver's console records to a file there.\n"
                 "Every ratio is taken within one round, the two sides measured back to back; the median of the rounds\n"
                 "is shown with its quartiles.\n",
                 home.c_str());

    const auto start = clock_type::now();
    int code = 0;
    try {
        const report error_level = bench_single_scale(cfg, log_error, "1a", "error", 1);
        const report info_level = bench_single_scale(cfg, log_info, "1b", "info", 1);
        const report error_threads = bench_single_scale(cfg, log_error, "1c", "error", 3);
        const report info_threads = bench_single_scale(cfg, log_info, "1d", "info", 3);
        const report group = bench_group(std::max(1, cfg.group_requests / rounds), 0, "2");
        const report late = bench_group(std::max(1, cfg.latency_requests / rounds), cfg.latency_ms, "3");
        std::string tables_text, raw_text;
        for (const report* r : {&error_level, &info_level, &error_threads, &info_threads, &group, &late}) {
            tables_text += r->table;
            raw_text += r->raw;
        }
        std::fprintf(tables, "%s\n%s", tables_text.c_str(), raw_text.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "transport_bench: %s\n", e.what());
        code = 1;
    }
    std::fprintf(tables, "\ntotal run time %.1f s\n", std::chrono::duration<double>(clock_type::now() - start).count());
    std::fclose(tables);

    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return code;
}
