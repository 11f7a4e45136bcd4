/*
 * Keeps one instance per user with an exclusive `flock` on a lock file in a private folder, plus a
 * Unix socket. `acquire` picks the role. The holder of the lock binds a fresh socket and starts a
 * detached `serve` thread, which calls `on_second_launch` for each same-user peer that sends the
 * show request. A launch that fails the lock sends that request instead and waits for a reply. The
 * serving thread holds its own reference to `State`, which outlives the returned object.
 */
#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace zv::platform {

namespace fs = std::filesystem;

struct SingleInstance::State {
  // The exclusive lock lasts as long as this descriptor stays open.
  int lock_fd = -1;
  int listen_fd = -1;
  std::function<void()> on_second_launch;
};

namespace {

// `serve` compares the whole read, so the newline is part of the match.
constexpr char kShowRequest[] = "show\n";

// A folder only this user can use: created 0700, refused when someone else owns it.
bool private_dir(const fs::path& dir) {
  ::mkdir(dir.c_str(), 0700);
  // `mkdir` fails harmlessly when the folder exists; `lstat` does not follow a symlink, so a link
  // is refused as not a directory.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return false;
  if ((st.st_mode & 077) != 0) ::chmod(dir.c_str(), 0700);
  return true;
}

sockaddr_un socket_address(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The copy stops one byte short, so the zeroed last byte always terminates `sun_path`; a longer
  // path is cut.
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  return addr;
}

bool same_user_peer(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // `SO_PEERCRED` gives the connecting process's credentials; a peer of another uid is closed
  // without the callback.
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

void serve(std::shared_ptr<SingleInstance::State> state) {
  for (;;) {
    int fd = ::accept4(state->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Only these two errors retry; any other `accept` failure ends the thread.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    char buf[16] = {};
    pollfd p{fd, POLLIN, 0};
    // The 2 s poll keeps a silent client from stalling the loop. Reading at most 15 bytes into 16
    // zeroed ones keeps `buf` terminated. A request split across two reads fails the match.
    if (same_user_peer(fd) && ::poll(&p, 1, 2000) == 1 && ::read(fd, buf, sizeof buf - 1) > 0 &&
        std::string(buf) == kShowRequest) {
      state->on_second_launch();
      (void)!::write(fd, "ok\n", 3);
    }
    ::close(fd);
  }
}

// Asks the running instance to show itself; it may still be starting, so a few tries.
bool ask_first_instance(const fs::path& socket_path) {
  // Tries every 100 ms for 5 s, about 50 attempts. This covers a first instance that holds the
  // lock but has not bound its socket yet.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr = socket_address(socket_path);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      bool ok = ::write(fd, kShowRequest, sizeof kShowRequest - 1) > 0;
      char buf[4] = {};
      pollfd p{fd, POLLIN, 0};
      // Any reply within 3 s counts as success; its bytes are not checked.
      ok = ok && ::poll(&p, 1, 3000) == 1 && ::read(fd, buf, 3) > 0;
      ::close(fd);
      return ok;
    }
    if (fd >= 0) ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace

fs::path SingleInstance::instance_dir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // The runtime folder is used only when it is set, non-empty and a directory. Otherwise, for
  // example, uid 1000 gives `/tmp/zelmorvin-velsario-1000`.
  if (runtime && *runtime && fs::is_directory(runtime))
    return fs::path(runtime) / "zelmorvin-velsario";
  return fs::path("/tmp") / ("zelmorvin-velsario-" + std::to_string(::getuid()));
}

SingleInstance::SingleInstance(std::shared_ptr<State> state) : state_(std::move(state)) {}

SingleInstance::~SingleInstance() = default;

std::unique_ptr<SingleInstance> SingleInstance::acquire(std::function<void()> on_second_launch,
                                                        Role& role) {
  // `nullptr` with `Role::First` means the guard could not be set up and the caller runs
  // unguarded.
  role = Role::First;
  fs::path dir = instance_dir();
  if (!private_dir(dir)) {
    std::cerr << "single instance: cannot use " << dir.string() << "; running without the guard\n";
    return nullptr;
  }
  auto state = std::make_shared<State>();
  state->on_second_launch = std::move(on_second_launch);
  state->lock_fd = ::open((dir / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (state->lock_fd < 0) return nullptr;
  fs::path socket_path = dir / "instance.sock";
  // `LOCK_NB` makes a lock held elsewhere fail at once instead of waiting.
  if (::flock(state->lock_fd, LOCK_EX | LOCK_NB) != 0) {
    role = Role::Second;
    if (!ask_first_instance(socket_path))
      std::cerr << "single instance: the running instance did not answer\n";
    ::close(state->lock_fd);
    return nullptr;
  }
  // We hold the lock, so a socket file left here is stale.
  ::unlink(socket_path.c_str());
  state->listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr = socket_address(socket_path);
  if (state->listen_fd < 0 ||
      ::bind(state->listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(state->listen_fd, 8) != 0) {
    std::cerr << "single instance: cannot listen on " << socket_path.string() << "\n";
    // Still returned so the lock stays held: later launches become second and get no answer.
    return std::unique_ptr<SingleInstance>(new SingleInstance(state));
  }
  std::thread(serve, state).detach();
  return std::unique_ptr<SingleInstance>(new SingleInstance(state));
}

}  // namespace zv::platform
