#pragma once
// Whether something accepts TCP connections on a loopback port.

#include <chrono>
#include <cstdint>

namespace zv::runtime {

// Connects to 127.0.0.1:<port> within `timeout` and closes the connection at once.
bool tcp_connects(uint16_t port, std::chrono::milliseconds timeout);

}  // namespace zv::runtime
