// JSON items benchmark: collect N products with every optional field set (command 54, one call per
// product, as the Java side does it), then write the items document as the file transfer does.
// Reports the time per product of both steps and the peak resident memory that the writing step adds
// on top of the collection, as a multiple of the document's size.
//
//   items_json_bench [N ...]      (default: 1000 10000 100000)
//
// Each N runs in a child process of its own, so that memory kept by the allocator from one size does
// not hide the peak of the next. Linux only (fork, /proc/self/status, /proc/self/clear_refs).

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "areas/areas.h"
#include "core/command_context.h"
#include "core/command_ids.h"
#include "core/device.h"
#include "core/param_ids.h"
#include "log/logger.h"
#include "products/items_json.h"
#include "utils/device_utils.h"

namespace {

constexpr int errors_only = 4;
using steady = std::chrono::steady_clock;

// kB of a line of /proc/self/status ("VmRSS", "VmHWM").
long status_kb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size() + 1, key + ":") == 0) return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
    return -1;
}

// Starts a new peak-RSS measurement from the current RSS.
bool reset_peak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    return static_cast<bool>(out);
}

byte_buffer text(const std::string& s) { return device_utils::parse_byte_array_from_string(s); }

void set_product(device& d, int i) {
    const auto set_int = [&](ParamType p, int v) { d.set_int_param(p, v, false); };
    const auto set_bytes = [&](ParamType p, const byte_buffer& v) { d.set_bytes_array_param(p, v, false); };
    set_int(param::ItemCode, 1000000 + i);
    set_int(param::PLUNumber, 1 + i % 65535);
    set_int(param::ButtonNumber, i % 100);
    set_bytes(param::NameFirst, text("Молоко пастеризованное " + std::to_string(i)));
    set_bytes(param::NameSecond, text("2,5% 1/2 л \"Домашнее\""));
    set_bytes(param::ROSTEST, text("AB12"));
    set_int(param::Price, 12345 + i);
    set_int(param::DiscountPrice, 9999 + i);
    set_int(param::Tare, 150);
    set_int(param::GoodsType, i % 2);
    set_int(param::PieceWeight, 500);
    set_int(param::GroupCode, i % 50);
    set_int(param::MessageNumber, i % 10);
    set_int(param::ShelfLife, 30);
    set_bytes(param::ShelfLifeDate, {std::byte{10}, std::byte{3}, std::byte{24}});
    set_bytes(param::ManufacturedDate, {std::byte{1}, std::byte{3}, std::byte{24}});
    set_int(param::LabelFormat, 3);
    set_int(param::LabelFormatForDiscount, 4);
    set_int(param::BCFormat, 7);
    set_bytes(param::JsonBarcodeStructures, text("PPNNNNNQQQQQC"));
    set_bytes(param::PrefixBCType, text("2"));
    set_int(param::StaticBarcodeType, 1);
    set_bytes(param::StaticBarcodeValue, text("4600000000000"));
    set_int(param::MinWeight, 20);
    set_int(param::MaxWeight, 15000);
    set_int(param::WrappingType, 2);
    set_bytes(param::Gtin, text("04600000000001"));
    set_int(param::LearningModeEnabled, 1);
    set_bytes(param::ShelfLifeType, text("DAYS"));
}

double seconds_since(steady::time_point start) { return std::chrono::duration<double>(steady::now() - start).count(); }

// One size, in the calling (child) process: prints one table row.
int run_size(int n) {
    device d;
    const auto collect_start = steady::now();
    for (int i = 0; i < n; ++i) {
        set_product(d, i);
        if (int r = d.do_command(cmd::add_product_to_json)) {
            std::fprintf(stderr, "add_product_to_json: %d\n", r);
            return 1;
        }
    }
    const double collect = seconds_since(collect_start);

    command_context c(d, *find_command(cmd::send_file));
    const long before_kb = status_kb("VmRSS");
    const bool peak_reset = reset_peak();
    // The writer prints the whole document: into the void here, the figures are the writer's own.
    std::ofstream sink("/dev/null");
    std::streambuf* console = std::cout.rdbuf(sink.rdbuf());
    const auto write_start = steady::now();
    products::fill_byte_array_for_json(c);
    const double write = seconds_since(write_start);
    std::cout.rdbuf(console);
    const long peak_kb = status_kb("VmHWM");

    byte_buffer document;
    c.get_bytes_quiet(param::FileContent, document);
    const double doc_mb = static_cast<double>(document.size()) / 1e6;
    const double added_mb = static_cast<double>(peak_kb - before_kb) * 1024 / 1e6;
    std::printf("| %d | %.1f | %.2f | %.2f | %.1f | %.1f | %s |\n", n, doc_mb, collect / n * 1e6, write / n * 1e6, added_mb,
                added_mb / doc_mb, peak_reset ? "" : "(peak not reset: figure is the process peak)");
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    register_areas();
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1000, 10000, 100000};
    Logger::init_log("jni_");
    Logger::set_filter(errors_only);

    std::printf("| products | document (MB) | collect (µs/product) | write (µs/product) | writing peak over collection (MB) | × document |  |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    for (int n : sizes) {
        const pid_t child = fork();
        if (child == 0) std::_Exit(run_size(n));
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "size %d failed\n", n);
            return 1;
        }
    }
    return 0;
}
