#pragma once
// Emulated scales ready for a command in any of the three connection modes.

#include <string>

#include "support/driver_fixture.h"

namespace services_fixture {

class test : public fixture::driver_test {
protected:
    // Lists `n` scales; in kept-open mode also connects, which is what opens the connections.
    void open_scales(int n, fixture::transport t) {
        start_scales(n, t);
        if (t == fixture::transport::kept_open) {
            ASSERT_EQ(connect(), 0);
        }
        for (int i = 0; i < n; ++i) emulator->at(static_cast<std::size_t>(i)).clear_frames();
    }
};

// Readable names for tests run over every transport.
inline std::string transport_name(const ::testing::TestParamInfo<fixture::transport>& info) {
    switch (info.param) {
    case fixture::transport::udp: return "udp";
    case fixture::transport::tcp: return "tcp";
    case fixture::transport::kept_open: return "kept_open";
    }
    return "unknown";
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace services_fixture
