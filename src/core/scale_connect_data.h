#pragma once

#include <string>

// One listed scale.
struct scale_connect_data {
    std::string ip;        // canonical dotted-decimal IPv4 address; key of the per-scale maps
    std::string port;      // resolved by the clients
    std::string password;  // UTF-8; four characters go into each request
    int protocol = 0;      // 0 UDP, 1 TCP; other values make the scale unreachable
    std::string serial_number;
};
