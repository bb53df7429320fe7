#pragma once
// A driver object wired to emulated scales on loopback, with short helpers for parameters.

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "core/device.h"
#include "support/checks.h"
#include "support/device_access.h"
#include "support/platform.h"
#include "core/command_ids.h"
#include "core/param_ids.h"
#include "log/logger.h"
#include "scale_emulator.h"
#include "utils/device_utils.h"

namespace fixture {

// Logging set up once per test process, with the user folder (HOME, APPDATA) a fresh temporary folder.
inline void init_logging() {
    static const bool done = [] {
        platform::set_user_folder(platform::process_temp_dir("ponderlink-test-"));
        Logger::init_log("jni_");
        Logger::set_filter(2);
        return true;
    }();
    (void)done;
}

inline byte_buffer bytes_of(const std::string& s) { return device_utils::parse_byte_array_from_string(s); }
inline byte_buffer bytes_of(std::initializer_list<int> v) {
    byte_buffer b;
    for (int x : v) b.push_back(static_cast<std::byte>(x));
    return b;
}
inline emu::bytes raw(const byte_buffer& b) {
    emu::bytes out;
    for (std::byte x : b) out.push_back(std::to_integer<std::uint8_t>(x));
    return out;
}

enum class transport { udp = 0, tcp = 1, kept_open = 2 };

// Readable names for tests run over every transport.
inline std::string transport_name(const ::testing::TestParamInfo<transport>& info) {
    switch (info.param) {
    case transport::udp: return "udp";
    case transport::tcp: return "tcp";
    case transport::kept_open: return "kept_open";
    }
    return "unknown";
}

// True when `host` resolves, as an IPv4 address, to `address` (tests that list a scale by name need it).
inline bool resolves_to(const std::string& host, const std::string& address) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::resolver resolver(io);
    boost::system::error_code ec;
    const auto found = resolver.resolve(boost::asio::ip::tcp::v4(), host, "0", ec);
    if (ec) return false;
    for (const auto& entry : found)
        if (entry.endpoint().address().to_string() == address) return true;
    return false;
}

// Wire layouts written out by hand, independent of the library's builders.
inline emu::bytes le(std::uint32_t v, int n) {
    emu::bytes b;
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return b;
}
inline emu::bytes ascii(const std::string& s) { return emu::bytes(s.begin(), s.end()); }
// A fixed-width field: the text, then zeros up to the width.
inline emu::bytes padded(emu::bytes text, std::size_t width) {
    text.resize(width, 0);
    return text;
}
// A u16-counted field.
inline emu::bytes counted(const emu::bytes& text) {
    emu::bytes b = le(static_cast<std::uint32_t>(text.size()), 2);
    b.insert(b.end(), text.begin(), text.end());
    return b;
}
inline emu::bytes cat(std::initializer_list<emu::bytes> parts) {
    emu::bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline byte_buffer to_buffer(const emu::bytes& b) {
    byte_buffer out;
    for (auto x : b) out.push_back(static_cast<std::byte>(x));
    return out;
}

class driver_test : public ::testing::Test {
protected:
    void SetUp() override {
        init_logging();
        dev = std::make_unique<device>();
    }

    // Starts `n` emulated scales and lists them through command 79.
    void start_scales(int n, transport t = transport::tcp, int first_host = 1) {
        emu::options o;
        o.scales = n;
        o.first_host = first_host;
        emulator = std::make_unique<emu::scale_emulator>(o);
        for (int i = 0; i < n; ++i) list_scale(emulator->at(static_cast<std::size_t>(i)), t);
        set_int(param::ConnectTimeout, 1);
        dev_access::timeout(*dev) = 1;
        if (t == transport::kept_open) {
            set_int(param::ConnectionType, 1);
            ASSERT_EQ(run(cmd::change_driver_connection_type), 0);
        }
    }
    void list_scale(emu::scale& s, transport t, const std::string& password = "1234") {
        set_str(param::Ip, s.address());
        set_str(param::Port, std::to_string(s.port()));
        set_str(param::AdminPassword, password);
        set_int(param::Protocol, t == transport::udp ? 0 : 1);
        ASSERT_EQ(run(cmd::add_ip_to_list), 0);
    }
    // Lists `n` scales; in kept-open mode also connects, which opens the connections. Frames of the
    // connect exchange are forgotten.
    void open_scales(int n, transport t = transport::tcp) {
        start_scales(n, t);
        if (t == transport::kept_open) {
            ASSERT_EQ(connect(), 0);
        }
        for (int i = 0; i < n; ++i) emulator->at(static_cast<std::size_t>(i)).clear_frames();
    }

    // connect (0) without scale parameters: uses the list built above.
    int connect() {
        set_int(param::ConnectTimeout, 1);
        return run(cmd::connect);
    }

    int run(CommandType c) { return dev->do_command(c); }
    void set_int(ParamType p, int v) { dev_access::set_int(*dev, p, dev_access::inputs(*dev), v); }
    void set_str(ParamType p, const std::string& utf8) { dev_access::set_string(*dev, p, dev_access::inputs(*dev), device_utils::wstr(utf8)); }
    void set_wstr(ParamType p, const std::wstring& v) { dev_access::set_string(*dev, p, dev_access::inputs(*dev), v); }
    void set_bytes(ParamType p, const byte_buffer& v) { dev_access::set_bytes(*dev, p, dev_access::inputs(*dev), v); }

    int out_int(ParamType p) {
        int v = 0;
        EXPECT_EQ(dev_access::get_int(*dev, p, dev_access::outputs(*dev), v, false), 0) << "output " << p;
        return v;
    }
    std::string out_str(ParamType p) {
        std::wstring v;
        EXPECT_EQ(dev_access::get_string(*dev, p, dev_access::outputs(*dev), v, false), 0) << "output " << p;
        return device_utils::str(v);
    }
    byte_buffer out_bytes(ParamType p) {
        byte_buffer v;
        EXPECT_EQ(dev_access::get_bytes(*dev, p, dev_access::outputs(*dev), v, false), 0) << "output " << p;
        return v;
    }
    bool has_output(ParamType p) const { return dev_access::outputs(*dev).count(p) != 0; }

    // Log written since the mark.
    void mark_log() { log_mark = Logger::get_memory_log_data().size(); }
    std::string log_since_mark() const {
        std::string all = Logger::get_memory_log_data();
        return log_mark <= all.size() ? all.substr(log_mark) : all;
    }
    // The same without each record's time-stamp prefix, so a secret's digits are not found in a clock.
    std::string messages_since_mark() const {
        std::string out, line;
        std::istringstream in(log_since_mark());
        while (std::getline(in, line)) {
            const std::size_t at = line.find("]: ");
            out += (at == std::string::npos ? line : line.substr(at + 3)) + "\n";
        }
        return out;
    }

    std::unique_ptr<device> dev;
    std::unique_ptr<emu::scale_emulator> emulator;
    std::size_t log_mark = 0;
};

}  // namespace fixture
