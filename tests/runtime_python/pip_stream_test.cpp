#include "runtime/pip_stream.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/utf8.hpp"

namespace zv::runtime {
namespace {

struct Streamed {
  Result<ExitStatus> status = ExitStatus{};
  std::vector<std::string> pieces;
  std::string log;
};

// `on_piece` sees the number of pieces so far after each one.
Streamed stream_python(
    const std::string& script, const std::function<void(size_t)>& on_piece = [](size_t) {}) {
  Streamed s;
  SpawnOptions o;
  o.argv = {"/usr/bin/python3", "-c", script};
  s.status = run_streaming(o, "step", s.log, [&](const std::string& t) {
    s.pieces.push_back(t);
    on_piece(s.pieces.size());
  });
  return s;
}

std::string joined(const std::vector<std::string>& pieces, size_t from) {
  std::string all;
  for (size_t i = from; i < pieces.size(); ++i) all += pieces[i];
  return all;
}

TEST(PipStream, CharacterCutBetweenReadsArrivesWhole) {
  // The first read ends one byte into a three-byte character, after a whole line that leaves at
  // once; the rest comes once that line (after the step's heading) has arrived.
  auto go =
      std::filesystem::path(::testing::TempDir()) / ("pip-stream-go-" + std::to_string(::getpid()));
  std::filesystem::remove(go);
  auto s = stream_python(
      "import os, sys, time\n"
      "b = '中'.encode()\n"
      "sys.stdout.buffer.write(b'a' * 4094 + b'\\n' + b[:1]); sys.stdout.flush()\n"
      "while not os.path.exists('" +
          go.string() +
          "'): time.sleep(0.01)\n"
          "sys.stdout.buffer.write(b[1:] + b'end\\n'); sys.stdout.flush()\n"
          "sys.exit(3)\n",
      [&](size_t pieces) {
        if (pieces == 2) std::ofstream(go).put('1');
      });
  std::filesystem::remove(go);
  ASSERT_TRUE(s.status) << s.status.error();
  EXPECT_EQ(s.status->describe(), "exit status: 3");
  ASSERT_GE(s.pieces.size(), 3u);
  EXPECT_EQ(s.pieces[0], "\n=== step ===\n");
  EXPECT_EQ(s.pieces[1], std::string(4094, 'a') + "\n");
  std::string output = std::string(4094, 'a') + "\n中end\n";
  EXPECT_EQ(joined(s.pieces, 1), output);
  EXPECT_EQ(s.log, "=== step ===\n" + output + "\n\n");
  for (size_t i = 1; i < s.pieces.size(); ++i) {
    EXPECT_TRUE(is_valid_utf8(s.pieces[i]));
    EXPECT_EQ(s.pieces[i].find("\xEF\xBF\xBD"), std::string::npos) << "piece " << i;
    EXPECT_LE(s.pieces[i].size(), kStreamChunkBytes);
  }
}

TEST(PipStream, BothStreamsAreReadToTheEndWithoutBlocking) {
  // Far more than a pipe holds on each stream, and invalid bytes that must become U+FFFD.
  auto s = stream_python(
      "import sys\n"
      "sys.stderr.write('e' * 200000); sys.stderr.flush()\n"
      "sys.stdout.write('o' * 200000); sys.stdout.flush()\n"
      "sys.stdout.buffer.write(b'\\xff!'); sys.stdout.flush()\n");
  ASSERT_TRUE(s.status) << s.status.error();
  EXPECT_TRUE(s.status->success());
  std::string all = joined(s.pieces, 1);
  EXPECT_EQ(std::count(all.begin(), all.end(), 'e'), 200000);
  EXPECT_EQ(std::count(all.begin(), all.end(), 'o'), 200000);
  EXPECT_NE(all.find("\xEF\xBF\xBD!"), std::string::npos);
  for (size_t i = 1; i < s.pieces.size(); ++i) EXPECT_LE(s.pieces[i].size(), kStreamChunkBytes);
}

TEST(PipStream, OutputEndingInsideACharacterArrivesToItsEnd) {
  // No final line break and a character cut short at the very end: what the decoder still holds
  // at the end passes the masker before the masker gives up its last line.
  auto s = stream_python(
      "import sys\nsys.stdout.buffer.write(b'last line \\xe2\\x82'); sys.stdout.flush()\n");
  ASSERT_TRUE(s.status) << s.status.error();
  EXPECT_EQ(joined(s.pieces, 1), "last line \xEF\xBF\xBD");
}

// What the child prints is masked before it reaches the sink or the log, also where a read
// boundary (4096 bytes) cuts a secret in two.
TEST(PipStream, OutputIsMaskedBeforeItLeaves) {
  auto s = stream_python(
      "import sys\n"
      "sys.stdout.write('x' * 4090 + ' password=hunter2\\n'); sys.stdout.flush()\n"
      "sys.stderr.write('Authorization: Bearer tok3n\\n'); sys.stderr.flush()\n");
  ASSERT_TRUE(s.status) << s.status.error();
  std::string all = joined(s.pieces, 1);
  EXPECT_NE(all.find(std::string(4090, 'x') + " password=***\n"), std::string::npos);
  EXPECT_NE(all.find("Authorization: Bearer ***\n"), std::string::npos);
  for (const std::string& shown : {all, s.log}) {
    for (const char* secret : {"hunt", "ter2", "tok3n"}) {
      EXPECT_EQ(shown.find(secret), std::string::npos) << secret;
    }
  }
}

// The two streams' readers take turns as the pipes deliver: a child writes both of pip's streams
// in turn, and each write waits until its reader has taken it from the pipe, so each is one read
// of the real reader threads. A line of one stream is cut across reads (inside a secret, inside a
// character, a line longer than a piece, a name whose value comes on the next line, a list under
// a secret's name) while the other stream's lines arrive in between. The page gets each line
// whole and masked, each stream's lines in their order.
TEST(PipStream, EachLineReachesThePageWholeBesideTheOtherStream) {
  const std::string long_line(3 * kStreamChunkBytes, 'x');
  const std::string zhong = "中";
  struct Write {
    int fd;  // 1 standard output, 2 standard error
    std::string bytes;
  };
  const std::vector<Write> writes = {
      {1, "Looking in indexes: https://user:s3"},
      {2, "WARNING: retrying\n"},
      {1, "cr3t@127.0.0.1/simple\nInstalling " + zhong.substr(0, 2)},
      {2, "Authorization: Bearer tok"},
      {1, zhong.substr(2) + " done\n" + long_line.substr(0, 5000)},
      {2, "3n\npassword:\n"},
      {1, long_line.substr(5000) + "\nOPENAI_API_KEY=\n"},
      {2, "  hunter2\napi_keys:\n- k3y0ne\n"},
      {1, "sk-proj-abcdefghijklmnopqrstuvwxyz\n"},
      {2, "- k3ytwo\nlast words"},
  };
  const std::vector<std::string> expected[2] = {
      {"Looking in indexes: https://user:***@127.0.0.1/simple", "Installing 中 done", long_line,
       "OPENAI_API_KEY=", "***"},
      {"WARNING: retrying", "Authorization: Bearer ***", "password:", "  ***", "api_keys:", "- ***",
       "- ***", "last words"},
  };

  // The writes, as the child reads them: one line each, its stream and its bytes in hex.
  const auto dir = std::filesystem::path(::testing::TempDir()) /
                   ("pip-stream-writes-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto plan = dir / "writes";
  {
    std::ofstream out(plan);
    for (const Write& w : writes) {
      out << w.fd << ' ';
      for (unsigned char c : w.bytes)
        out << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
      out << '\n';
    }
  }
  auto s = stream_python(
      "import fcntl, os, struct, termios, time\n"
      "def taken(fd):\n"
      "    while struct.unpack('i', fcntl.ioctl(fd, termios.FIONREAD, b'\\0' * 4))[0]:\n"
      "        time.sleep(0.001)\n"
      "for line in open('" +
      plan.string() +
      "'):\n"
      "    fd, data = line.split()\n"
      "    fd = int(fd)\n"
      "    os.write(fd, bytes.fromhex(data))\n"
      "    taken(fd)\n");
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(s.status) << s.status.error();
  ASSERT_TRUE(s.status->success());
  std::string page;
  for (size_t i = 1; i < s.pieces.size(); ++i) {
    EXPECT_LE(s.pieces[i].size(), kStreamChunkBytes);
    EXPECT_TRUE(is_valid_utf8(s.pieces[i]));
    page += s.pieces[i];
  }
  EXPECT_EQ(s.log, "=== step ===\n" + page + "\n\n");

  // Each line of the page is the next line of one stream.
  size_t next[2] = {0, 0};
  size_t from = 0;
  while (from < page.size()) {
    size_t end = page.find('\n', from);
    const std::string line = page.substr(from, end == std::string::npos ? end : end - from);
    from = end == std::string::npos ? page.size() : end + 1;
    bool matched = false;
    for (int stream = 0; stream < 2 && !matched; ++stream) {
      if (next[stream] < expected[stream].size() && expected[stream][next[stream]] == line) {
        ++next[stream];
        matched = true;
      }
    }
    EXPECT_TRUE(matched) << "not a whole line of either stream: " << line.substr(0, 80);
  }
  EXPECT_EQ(next[0], expected[0].size());
  EXPECT_EQ(next[1], expected[1].size());
  for (const char* secret : {"s3cr3t", "cr3t", "tok3n", "hunter2", "abcdefgh", "k3y"}) {
    EXPECT_EQ(page.find(secret), std::string::npos) << secret;
  }
}

TEST(PipStream, ChildThatCannotStartIsAnError) {
  SpawnOptions o;
  o.argv = {"/nonexistent/python"};
  std::string log;
  std::vector<std::string> pieces;
  auto r = run_streaming(o, "pip install", log, [&](const std::string& t) { pieces.push_back(t); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "pip install failed to start: No such file or directory (os error 2)");
  EXPECT_EQ(pieces, std::vector<std::string>{"\n=== pip install ===\n"});
  EXPECT_EQ(log, "=== pip install ===\n");
}

}  // namespace
}  // namespace zv::runtime
