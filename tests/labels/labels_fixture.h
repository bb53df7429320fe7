#pragma once
// Emulated scales for the label commands, and readers of what reached them.

#include <string>
#include <vector>

#include "support/driver_fixture.h"

namespace labels_fixture {

using fixture::contains;

class test : public fixture::driver_test {
protected:
    void open_scales(int n, fixture::transport t = fixture::transport::tcp) {
        start_scales(n, t);
        for (int i = 0; i < n; ++i) emulator->at(static_cast<std::size_t>(i)).clear_frames();
    }

    // The frames of one opcode that reached scale `i`.
    std::vector<emu::received_frame> frames_of(const emu::bytes& opcode, std::size_t i = 0) const {
        std::vector<emu::received_frame> out;
        for (auto& f : emulator->at(i).frames())
            if (f.opcode == opcode) out.push_back(f);
        return out;
    }
    std::size_t frame_count(std::size_t i = 0) const { return emulator->at(i).frames().size(); }

    emu::labels_state labels(std::size_t i = 0) {
        return emulator->at(i).with_state([](emu::scale_state& s) { return s.labels; });
    }
};

}  // namespace labels_fixture
