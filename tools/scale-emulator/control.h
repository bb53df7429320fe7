// Line commands that let another process (the Java tests, the demo) script the emulator.
#pragma once

#include <memory>
#include <string>

#include "scale_emulator.h"

namespace emu {

// One command line in, one reply line out ("ok ..." or "error ..."), without the line end.
// The commands are listed in control_help().
std::string control_reply(scale_emulator& emulator, const std::string& line);

// The control commands with their words, as `scale-emulator --help` prints them.
std::string control_help();

// Serves control_reply on 127.0.0.1:port (0: any free port), one thread of its own.
class control_port {
public:
    control_port(scale_emulator& emulator, unsigned short port);
    ~control_port();
    control_port(const control_port&) = delete;
    control_port& operator=(const control_port&) = delete;
    unsigned short port() const;

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

}  // namespace emu
