// scale-emulator --scales N [--first-host 1] [--port P] [--password 1234] [--control-port C]
// Prints "scale <address> <port>" per scale, then "ready", and serves until standard input
// closes or SIGINT/SIGTERM arrives.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio.hpp>

#include "control.h"
#include "scale_emulator.h"

namespace {

int usage(const std::string& why) {
    std::cerr << "scale-emulator: " << why << "\n"
              << "usage: scale-emulator --scales N [--first-host 1] [--port P] [--password 1234] [--control-port C]\n";
    return 2;
}

bool to_int(const std::string& text, long low, long high, long& out) {
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && out >= low && out <= high;
}

}  // namespace

int main(int argc, char** argv) {
    emu::options o;
    long control = -1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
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
        std::unique_ptr<emu::control_port> port;
        if (control >= 0) port = std::make_unique<emu::control_port>(emulator, static_cast<unsigned short>(control));
        // Goods on the platter, so that the live weight has something to show until the scale is zeroed.
        for (std::size_t i = 0; i < emulator.size(); ++i) emulator.at(i).with_state([](emu::scale_state& s) { s.record.weight = 1250; });
        for (std::size_t i = 0; i < emulator.size(); ++i)
            std::cout << "scale " << emulator.at(i).address() << " " << emulator.at(i).port() << "\n";
        if (port && control == 0) std::cout << "control 127.0.0.1 " << port->port() << "\n";
        std::cout << "ready" << std::endl;

        // Shared with the stdin reader, which may still be blocked in a read when main returns.
        auto io = std::make_shared<boost::asio::io_context>();
        auto work = boost::asio::make_work_guard(*io);
        boost::asio::signal_set signals(*io, SIGINT, SIGTERM);
        signals.async_wait([io](const boost::system::error_code&, int) { io->stop(); });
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
