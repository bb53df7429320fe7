// Line commands that let another process (the Java tests, the demo) script the emulator.
#pragma once

#include <memory>
#include <string>

#include "scale_emulator.h"

namespace emu {

// One command line in, one reply line out ("ok ..." or "error ..."), without the line end.
//   fault <i> <opcode-hex|*> <kind> [value] [times]
//   clear <i>                       faults and recorded frames
//   frames <i> [last]               the count, or the last frame in hex
//   state <i> <field> <value>       weight, tare, serial, password, ...
//   get <i> <field>                 beeps, plu-count, connections, ...
//   scales                          the number of scales
std::string control_reply(scale_emulator& emulator, const std::string& line);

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
