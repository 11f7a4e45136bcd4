#pragma once
// Loopback ports for tests. A port is held (bound, not listening) until the program that needs
// it is about to bind it, so no other process's bind or connect can pick it meanwhile; while it
// is held, a connection to it is refused.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace zv::test {

// The exit code of the fake backend when its port was taken between release and bind.
inline constexpr int kPortBusyExit = 98;

class HeldPort {
 public:
  HeldPort() { renew(); }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  ~HeldPort() { release(); }

  uint16_t port() const { return port_; }
  // Lets the port go: right before the program binds it.
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Holds a fresh port: after another process took the released one.
  void renew() {
    release();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "no loopback port to hold";
    }
    port_ = ntohs(addr.sin_port);
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace zv::test
