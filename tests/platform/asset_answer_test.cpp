/*
 * Checks what answer_for makes of an asset URL path, a Range header and a list of scope patterns:
 * a status, an error text and a GInputStream holding the served bytes. The test files are created
 * under the temporary base_ directory that TempEnvTest provides. url_of builds the path the way
 * the page would send it, and drain reads the stream to its end and releases it. Whole files are
 * expected with 200, partial ranges with 206, and a range that starts past the end with 416.
 * Special files and missing files must give the same "not found" error with no stream.
 */
#include "platform/asset_answer.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/temp_env.hpp"

namespace zv::test {
namespace {

namespace fs = std::filesystem;
using platform::answer_for;
using platform::AssetAnswer;

// The single pattern "**" admits every path, so the scope check never rejects anything here and
// only the URL and the file decide the outcome.
const std::vector<std::string> kAll = {"**"};

// Starts with "/" and turns each '/' of the path into %2F while keeping every other character as
// it is, so "/tmp/a.txt" becomes "/%2Ftmp%2Fa.txt".
std::string url_of(const fs::path& path) {
  std::string out = "/";
  for (char c : path.string()) out += c == '/' ? std::string("%2F") : std::string(1, c);
  return out;
}

// Reads in 4096-byte chunks until the read returns 0 at the end or a negative value on error, then
// unrefs the stream and sets it to null so the answer no longer holds it.
std::string drain(AssetAnswer& answer) {
  std::string out;
  char buf[4096];
  gssize n;
  while ((n = g_input_stream_read(answer.stream, buf, sizeof buf, nullptr, nullptr)) > 0)
    out.append(buf, static_cast<size_t>(n));
  g_object_unref(answer.stream);
  answer.stream = nullptr;
  return out;
}

class AssetAnswerTest : public TempEnvTest {};

// The file holds 10 bytes, offsets 0 to 9. "bytes=4-" runs from offset 4 to the end, which is
// "456789". "bytes=2-3" includes both ends, which is "23". "bytes=20-" starts beyond size 10, so
// it gets 416.
TEST_F(AssetAnswerTest, RegularFilesAreServedWholeOrByRange) {
  write_file(base_ / "a.txt", "0123456789");
  auto whole = answer_for(url_of(base_ / "a.txt"), "", kAll);
  ASSERT_EQ(whole.error, "");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(drain(whole), "0123456789");
  auto tail = answer_for(url_of(base_ / "a.txt"), "bytes=4-", kAll);
  EXPECT_EQ(tail.status, 206);
  EXPECT_EQ(drain(tail), "456789");
  auto middle = answer_for(url_of(base_ / "a.txt"), "bytes=2-3", kAll);
  EXPECT_EQ(middle.status, 206);
  EXPECT_EQ(drain(middle), "23");
  EXPECT_EQ(answer_for(url_of(base_ / "a.txt"), "bytes=20-", kAll).status, 416);
}

// Opening never blocks and only regular files are answered: a FIFO or a device in a media
// file's place is "not found", however the page names it.
TEST_F(AssetAnswerTest, SpecialFilesAreNotServed) {
  ASSERT_EQ(::mkfifo((base_ / "fifo.mp4").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", base_ / "zero.mp4");
  fs::create_directories(base_ / "folder.mp4");
  // The missing file is in the list on purpose: all four cases must produce the identical error
  // text and a null stream.
  for (const char* name : {"fifo.mp4", "zero.mp4", "folder.mp4", "missing.mp4"}) {
    auto answer = answer_for(url_of(base_ / name), "", kAll);
    EXPECT_EQ(answer.error, "asset not found: " + (base_ / name).string()) << name;
    EXPECT_EQ(answer.stream, nullptr);
  }
}

}  // namespace
}  // namespace zv::test
