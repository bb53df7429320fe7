// PLU loading benchmark: how fast the driver loads PLU records into one scale and into 32 scales,
// one record per command (27 with its group-code query, or 22) and six records per block (25 x 6,
// then 26), over fresh TCP connections and over kept-open ones. Each rate is also given as a ratio
// to the bare exchange rate: a plain Boost.Asio client doing one framed request/reply per record
// with the same emulator in the same run, so the ratio carries across machines.
//
//   plu_load_bench [--records N] [--group-records M]
//
// N records per case with one scale (default 10000); M records per case with 32 scales (default
// N / 5: each record there is 32 exchanges or more, and the whole run should stay near a minute). Each
// case and its baseline take turns in rounds, and the ratio is the median of the rounds' ratios.

#include <boost/asio.hpp>

#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "areas/areas.h"
#include "core/device.h"
#include "core/param_ids.h"
#include "log/logger.h"
#include "scale_emulator.h"
#include "utils/device_utils.h"

namespace asio = boost::asio;
using asio::ip::tcp;
using steady = std::chrono::steady_clock;

namespace {

constexpr int errors_only = 4;
constexpr int group_scales = 32;
constexpr int block_records = 6;
constexpr int frames_kept = 2000;  // forget the emulator's frames now and then
constexpr int rounds = 10;

// Serial-number request with the password "1234", framed by hand: STX, LEN, opcode, password. Its cost
// at the scale does not grow with the records loaded meanwhile (a PLU count's does).
constexpr std::array<std::uint8_t, 7> query_frame = {0x02, 0x05, 0xAE, '1', '2', '3', '4'};

double seconds_since(steady::time_point start) {
    return std::chrono::duration<double>(steady::now() - start).count();
}

// ---- the bare client ----

void bound_waits(tcp::socket& s) {
    // A read that never completes would hang the run: one second is plenty on loopback.
    timeval tv{1, 0};
    ::setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(s.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// One framed exchange over an open socket: [u32 size][frame] out, [u32 size][reply] back.
bool bare_exchange(tcp::socket& s) {
    std::array<std::uint8_t, 4 + query_frame.size()> out{};
    const auto size = static_cast<std::uint32_t>(query_frame.size());
    for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    std::memcpy(out.data() + 4, query_frame.data(), query_frame.size());
    boost::system::error_code ec;
    asio::write(s, asio::buffer(out), ec);
    if (ec) return false;
    std::array<std::uint8_t, 4> prefix{};
    asio::read(s, asio::buffer(prefix), ec);
    if (ec) return false;
    const std::uint32_t n = prefix[0] | prefix[1] << 8 | prefix[2] << 16 | static_cast<std::uint32_t>(prefix[3]) << 24;
    if (n < 4 || n > 1024) return false;
    std::vector<std::uint8_t> reply(n);
    asio::read(s, asio::buffer(reply), ec);
    return !ec && reply[0] == 0x02 && reply[3] == 0x00;
}

struct rate {
    double per_second = 0;
    int failures = 0;
};

// Exchanges per second with a fresh connection per exchange, or over one connection.
rate bare_rate(const tcp::endpoint& at, int exchanges, bool kept_open) {
    asio::io_context io;
    rate r;
    const auto start = steady::now();
    std::unique_ptr<tcp::socket> kept;
    for (int i = 0; i < exchanges; ++i) {
        boost::system::error_code ec;
        if (!kept) {
            kept = std::make_unique<tcp::socket>(io);
            kept->connect(at, ec);
            if (ec) {
                ++r.failures;
                kept.reset();
                continue;
            }
            bound_waits(*kept);
        }
        if (!bare_exchange(*kept)) ++r.failures;
        if (!kept_open || r.failures) kept.reset();
    }
    r.per_second = exchanges / seconds_since(start);
    return r;
}

// ---- the driver ----

enum class method { single_extended, single_basic, block };
const char* method_name(method m) {
    switch (m) {
        case method::single_extended: return "27 per record";
        case method::single_basic: return "22 per record";
        case method::block: return "25 x 6 + 26";
    }
    return "";
}

class loader {
public:
    loader(emu::scale_emulator& e, int scales, bool kept_open) : emu_(e), scales_(scales) {
        for (int i = 0; i < scales; ++i) {
            emu::scale& s = e.at(static_cast<std::size_t>(i));
            set_str(param::Ip, s.address());
            set_str(param::Port, std::to_string(s.port()));
            set_str(param::AdminPassword, "1234");
            d_.set_int_param(param::Protocol, 1, false);
            check(d_.do_command(79), "listing a scale");
        }
        if (kept_open) {
            d_.set_int_param(param::ConnectionType, 1, false);
            check(d_.do_command(143), "kept-open mode");
        }
        d_.set_int_param(param::ConnectTimeout, 1, false);
        check(d_.do_command(0), "connect");
    }

    // Loads PLU numbers first..first + count - 1; answers the failed commands.
    int load(method m, int first, int count) {
        int failures = 0;
        const int last = first + count - 1;
        for (int n = first; n <= last; ++n) {
            if (n % frames_kept == 0) forget_frames();
            switch (m) {
                case method::single_extended:
                    set_record(n, true);
                    failures += d_.do_command(27) != 0;
                    break;
                case method::single_basic:
                    set_record(n, false);
                    failures += d_.do_command(22) != 0;
                    break;
                case method::block:
                    // The input map survives appends: after the first record only the number changes.
                    if ((n - first) % block_records == 0)
                        set_record(n, true);
                    else
                        d_.set_int_param(param::PLUNumber, n, false);
                    failures += d_.do_command(25) != 0;
                    if ((n - first + 1) % block_records == 0 || n == last) failures += d_.do_command(26) != 0;
                    break;
            }
        }
        forget_frames();
        return failures;
    }

private:
    void set_str(ParamType p, const std::string& v) { d_.set_string_param(p, device_utils::wstr(v), false); }
    void set_record(int plu, bool extended) {
        auto set = [&](ParamType p, int v) { d_.set_int_param(p, v, false); };
        set(param::PLUNumber, plu);
        set(param::ItemCode, 1000000 + plu);
        set_str(param::NameFirst, "Молоко 3,2%");
        set_str(param::NameSecond, "1 л");
        set(param::Price, 8990);
        set(param::ShelfLife, 10);
        set(param::Tare, 0);
        set(param::GroupCode, 12);
        set(param::MessageNumber, 0);
        set_str(param::ROSTEST, "AB12");
        if (extended) {
            set(param::LabelFormat, 1);
            set(param::BCFormat, 2);
            set(param::GoodsType, 0);
        }
    }
    void forget_frames() {
        for (int i = 0; i < scales_; ++i) emu_.at(static_cast<std::size_t>(i)).clear_frames();
    }
    static void check(int r, const char* what) {
        if (r != 0) {
            std::fprintf(stderr, "%s failed: %d\n", what, r);
            std::exit(1);
        }
    }

    device d_;
    emu::scale_emulator& emu_;
    int scales_;
};

int parse_count(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::max(1, std::atoi(argv[i + 1]));
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    register_areas();
    const int records = parse_count(argc, argv, "--records", 10000);
    const int group_records = parse_count(argc, argv, "--group-records", std::max(1, records / 5));

    // Logs go to a folder of their own, and only errors are written.
    const auto home = std::filesystem::temp_directory_path() / ("plu-load-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    Logger::init_log("bench_");
    Logger::set_filter(errors_only);

    emu::options o;
    o.scales = group_scales;
    o.first_host = 1;
    emu::scale_emulator emulator(o);
    const tcp::endpoint first(asio::ip::make_address(emulator.at(0).address()), emulator.at(0).port());

    std::printf("Each case runs in %d rounds; a round loads its share of the records and, right before or after\n"
                "(alternating), runs as many bare exchanges with one scale. The ratio is the median of the rounds'\n"
                "ratios, with their quartiles; with 32 scales a record counts once though it goes to every scale.\n",
                rounds);
    std::printf("\n%-7s %-10s %-14s %8s %12s %12s %9s %13s %7s\n", "scales", "mode", "method", "records", "records/s",
                "bare/s", "vs bare", "(quartiles)", "failed");

    for (int scales : {1, group_scales}) {
        const int per_round = std::max(1, (scales == 1 ? records : group_records) / rounds);
        for (bool kept_open : {false, true}) {
            loader l(emulator, scales, kept_open);
            for (method m : {method::single_extended, method::single_basic, method::block}) {
                std::vector<double> ratios;
                double lib_s = 0, bare_s = 0;
                int failed = 0, bare_failed = 0;
                for (int r = 0; r < rounds; ++r) {
                    const auto time_library = [&] {
                        const auto start = steady::now();
                        failed += l.load(m, 1 + r * per_round, per_round);
                        return seconds_since(start);
                    };
                    double lib = 0;
                    rate bare;
                    if (r % 2 == 0) {
                        bare = bare_rate(first, per_round, kept_open);
                        lib = time_library();
                    } else {
                        lib = time_library();
                        bare = bare_rate(first, per_round, kept_open);
                    }
                    bare_failed += bare.failures;
                    lib_s += lib;
                    bare_s += per_round / bare.per_second;
                    ratios.push_back(per_round / lib / bare.per_second);
                }
                std::sort(ratios.begin(), ratios.end());
                const auto at = [&ratios](double q) {
                    return ratios[static_cast<std::size_t>(q * static_cast<double>(ratios.size() - 1) + 0.5)];
                };
                const int n = per_round * rounds;
                std::printf("%-7d %-10s %-14s %8d %12.0f %12.0f %8.3fx (%5.3f..%5.3f) %7d%s\n", scales,
                            kept_open ? "kept-open" : "normal", method_name(m), n, n / lib_s, n / bare_s, at(0.5), at(0.25),
                            at(0.75), failed, bare_failed ? "  (some bare exchanges failed)" : "");
                std::fflush(stdout);
            }
        }
    }
    std::filesystem::remove_all(home);
    return 0;
}
