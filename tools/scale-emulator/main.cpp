// scale-emulator --scales N [--first-host 1] [--port P] [--password 1234] [--control-port C]
// Prints "scale <address> <port>" per scale, then "ready", and serves until standard input
// closes or SIGINT/SIGTERM arrives; with standard input on /dev/null (or closed), as a script's
// "&" leaves it, only the signal ends it. --help describes the options and the control commands.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio.hpp>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "control.h"
#include "scale_emulator.h"

namespace {

const char* const usage_line =
    "usage: scale-emulator --scales N [--first-host 1] [--port P] [--password 1234] [--control-port C]\n";

int usage(const std::string& why) {
    std::cerr << "scale-emulator: " << why << "\n" << usage_line << "       scale-emulator --help\n";
    return 2;
}

int help() {
    std::cout << usage_line
              << "\n"
                 "Plays N label-printing scales on loopback until standard input closes or SIGINT/SIGTERM.\n"
                 "With standard input on the null device (started in the background with &), or closed,\n"
                 "it serves until SIGINT/SIGTERM.\n"
                 "Each scale answers TCP (one-shot and kept-open connections) and UDP on one port.\n"
                 "Prints \"scale <address> <port>\" per scale, \"control 127.0.0.1 <port>\" when the control\n"
                 "port was chosen by the system, then \"ready\". Screen messages go to standard error.\n"
                 "\n"
                 "  --scales N          how many scales (1 to 254)\n"
                 "  --first-host H      the first scale listens on 127.0.0.H, the next on H+1, ... (default 1)\n"
                 "  --port P            the port of every scale (default 0: a free port each)\n"
                 "  --password W        the scales' administrator password (default 1234)\n"
                 "  --control-port C    serve the control commands on TCP 127.0.0.1:C (0: a free port)\n"
                 "  --help              this text\n"
                 "\n"
                 "The files a scale hands out, by GET_FILE's FileType (a fresh scale has only those it makes):\n"
                 "  0                   a file by its path: one sent to it with FileType 0, or one fill-folder put there\n"
                 "  7                   once a backup was made (CREATE_BACKUP, or GET_FILE with BackupParams): a text\n"
                 "                      naming the scale and listing its files with their sizes\n"
                 "  10                  made when asked: {\"products\":[],\"plu\":<how many PLU numbers it holds>}\n"
                 "  12                  made when asked: {\"request\":<the statistic request it received>}\n"
                 "  13                  made when asked: archive <how many archive requests it received>\n"
                 "Any other, and 0 for a path it does not have, is answered 124 (\"Invalid parameter value.\"), so a\n"
                 "fresh scale answers 124 to FileType 0, 1, 3, 4, 5, 6, 7 and 8. A file sent with FileType 0 can be\n"
                 "fetched back; one sent with another FileType is taken but never handed back. Other files can be\n"
                 "given only from C++, through scale::with_state: files.outgoing by the fetch opcode of the FileType\n"
                 "(0x1C for 1, 0xAF for 3, 0x1E for 4, 0x20 for 5, 0x26 for 6, 0xBE for 7, 0xFF0B for 8), files.files\n"
                 "by path. No option or control command gives them.\n"
                 "\n"
              << emu::control_help();
    return 0;
}

bool to_int(const std::string& text, long low, long high, long& out) {
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && out >= low && out <= high;
}

// A script's "&" hands the program /dev/null as standard input, whose end comes at once: there is
// nothing to wait on but a signal.
bool input_is_null_device() {
#ifdef _WIN32
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    return in == nullptr || in == INVALID_HANDLE_VALUE || (GetFileType(in) == FILE_TYPE_CHAR && !GetConsoleMode(in, &mode));
#else
    struct stat in{}, null{};
    if (fstat(0, &in) != 0) return true;
    return S_ISCHR(in.st_mode) && stat("/dev/null", &null) == 0 && in.st_rdev == null.st_rdev;
#endif
}

// The layout of label format 1 that the demo reads: a 40 mm label with the goods name on top, the
// price and weight in the middle and the barcode below (the rest of the block stays zero).
void seed_demo_layout(emu::scale_emulator& emulator) {
    emu::bytes block(emu::layout_block_size(emu::layout_block::params), 0);
    block[0] = 40;                   // label length
    block[1] = 2, block[2] = 2;      // goods name
    block[11] = 2, block[12] = 14;   // weight
    block[15] = 30, block[16] = 14;  // price
    block[27] = 4, block[28] = 24;   // barcode
    block[29] = 12;                  // barcode height
    for (std::size_t i = 0; i < emulator.size(); ++i)
        emulator.at(i).with_state([&](emu::scale_state& s) { s.layouts.blocks[{emu::layout_block::params, 1}] = block; });
}

}  // namespace

int main(int argc, char** argv) {
    emu::options o;
    long control = -1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return help();
        if (i + 1 >= argc) return usage("missing value for " + arg);
        std::string value = argv[++i];
        long v = 0;
        if (arg == "--scales" && to_int(value, 1, 254, v))
            o.scales = static_cast<int>(v);
        else if (arg == "--first-host" && to_int(value, 1, 254, v))
            o.first_host = static_cast<int>(v);
        else if (arg == "--port" && to_int(value, 0, 65535, v))
            o.port = static_cast<unsigned short>(v);
        else if (arg == "--control-port" && to_int(value, 0, 65535, v))
            control = v;
        else if (arg == "--password")
            o.password = value;
        else
            return usage("bad argument " + arg + " " + value);
    }
    try {
        emu::scale_emulator emulator(o);
        seed_demo_layout(emulator);
        std::unique_ptr<emu::control_port> port;
        if (control >= 0) port = std::make_unique<emu::control_port>(emulator, static_cast<unsigned short>(control));
        // Goods on the platter, so that the live weight has something to show until the scale is zeroed.
        for (std::size_t i = 0; i < emulator.size(); ++i) emulator.at(i).with_state([](emu::scale_state& s) { s.record.weight = 1250; });
        for (std::size_t i = 0; i < emulator.size(); ++i) {
            std::cout << "scale " << emulator.at(i).address() << " " << emulator.at(i).port() << "\n";
            // The emulated screen: each message shown, on standard error (standard output is the protocol above).
            emulator.at(i).with_state([address = emulator.at(i).address()](emu::scale_state& s) {
                s.settings.on_screen = [address](const emu::screen_message& m) {
                    std::cerr << "screen of " << address << " for " << static_cast<int>(m.duration) << " s: ["
                              << std::string(m.title.begin(), m.title.end()) << "] "
                              << std::string(m.text.begin(), m.text.end()) << std::endl;
                };
            });
        }
        if (port && control == 0) std::cout << "control 127.0.0.1 " << port->port() << "\n";
        std::cout << "ready" << std::endl;

        // Shared with the stdin reader, which may still be blocked in a read when main returns.
        auto io = std::make_shared<boost::asio::io_context>();
        auto work = boost::asio::make_work_guard(*io);
        boost::asio::signal_set signals(*io, SIGINT, SIGTERM);
        signals.async_wait([io](const boost::system::error_code&, int) { io->stop(); });
        if (!input_is_null_device())
            std::thread([io] {
                for (std::string line; std::getline(std::cin, line);) {
                }
                io->stop();
            }).detach();
        io->run();
    } catch (const std::exception& e) {
        std::cerr << "scale-emulator: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
