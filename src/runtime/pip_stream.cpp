#include "runtime/pip_stream.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "runtime/chunk_channel.hpp"

namespace zv::runtime {

namespace {

// How long the consumer waits for output before it looks whether the child has ended.
constexpr auto kReceiveTimeout = std::chrono::milliseconds(120);

// `text` in pieces of at most kStreamChunkBytes, each cut at a character boundary.
std::vector<std::string> pieces_of(std::string_view text) {
  std::vector<std::string> pieces;
  while (!text.empty()) {
    size_t n = text.size();
    if (n > kStreamChunkBytes) n = utf8_floor_boundary(text, kStreamChunkBytes);
    if (n == 0) n = kStreamChunkBytes;  // no character starts before the limit: not UTF-8
    pieces.emplace_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return pieces;
}

// Each stream has its own decoder and masker, so a character or a line cut at a read boundary
// arrives whole, and nothing leaves unmasked.
void read_stream(int fd, ChunkChannel& channel) {
  StreamPieces stream;
  char buf[kStreamChunkBytes];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    channel.send(stream.feed(std::string_view(buf, static_cast<size_t>(n))));
  }
  channel.send(stream.finish());
  ::close(fd);
  channel.producer_done();
}

}  // namespace

std::vector<std::string> StreamPieces::feed(std::string_view bytes) {
  return pieces_of(masker_.feed(decoder_.feed(bytes)));
}

std::vector<std::string> StreamPieces::finish() {
  // The decoder's last bytes go through the masker before it gives up what it holds.
  std::string rest = masker_.feed(decoder_.finish());
  rest += masker_.finish();
  return pieces_of(rest);
}

Result<ExitStatus> run_streaming(SpawnOptions command, const std::string& title, std::string& log,
                                 const TextSink& sink) {
  sink("\n=== " + title + " ===\n");
  log += "=== " + title + " ===\n";

  command.in = Stdio::null();
  command.out = Stdio::pipe();
  command.err = Stdio::pipe();
  auto spawned = spawn(command);
  if (!spawned) return fail(title + " failed to start: " + spawned.error());
  Child child = std::move(spawned).value();
  int fds[2] = {child.release_stdout(), child.release_stderr()};

  ChunkChannel channel(2);
  std::vector<std::thread> readers;
  try {
    for (int& fd : fds) {
      readers.emplace_back(read_stream, fd, std::ref(channel));
      fd = -1;
    }
  } catch (const std::system_error& e) {
    // Without its readers the child could block on a full pipe: end it rather than hang.
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
    child.kill(SIGKILL);
    child.wait();
    for (auto& reader : readers) reader.join();
    return fail(title + " reader thread failed to start: " + e.what());
  }

  auto forward = [&](const std::string& text) {
    sink(text);
    log += text;
  };
  for (;;) {
    std::string text;
    auto received = channel.receive_for(kReceiveTimeout, text);
    if (received == ChunkChannel::Received::Message) {
      forward(text);
    } else if (received == ChunkChannel::Received::Closed || child.try_wait()) {
      break;
    }
  }
  ExitStatus status = child.wait();
  for (auto& reader : readers) reader.join();
  for (const auto& text : channel.take_all()) forward(text);
  log += "\n\n";
  return status;
}

}  // namespace zv::runtime
