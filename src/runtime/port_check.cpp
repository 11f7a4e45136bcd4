// Whether the backend's port on the loopback interface is free.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "runtime/process_control.hpp"

namespace zv::runtime {

bool check_port_available(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // SO_REUSEADDR lets the bind pass over TIME_WAIT connections left by a backend that just ended,
  // so only a live listener makes the port busy.
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool free =
      ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 1) == 0;
  ::close(fd);
  return free;
}

bool wait_for_port_free(uint16_t port) {
  using namespace std::chrono;
  auto since = steady_clock::now();
  for (;;) {
    // The deadline is checked before each try, so there are about 20 checks, 500 ms apart.
    if (steady_clock::now() - since >= seconds(10)) return false;
    if (check_port_available(port)) return true;
    std::this_thread::sleep_for(milliseconds(500));
  }
}

}  // namespace zv::runtime
