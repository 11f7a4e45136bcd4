#include "bridge/downloads.hpp"

#include <gtest/gtest.h>

#include "core/http_client.hpp"
#include "support/http_test_server.hpp"
#include "support/invoke.hpp"
#include "support/peak_memory.hpp"
#include "support/temp_env.hpp"

namespace zv {
namespace {

namespace fs = std::filesystem;

class DownloadsTest : public test::TempEnvTest {
 protected:
  Result<Json> download(const std::string& path, const std::string& filename) {
    return test::invoke("download_file", {{"url", server_.url(path)}, {"filename", filename}});
  }
  fs::path downloads() const { return home_ / "Downloads"; }
  test::HttpTestServer server_;
};

TEST_F(DownloadsTest, SavesUnderReducedNameWithoutOverwriting) {
  struct Case {
    std::string given, saved;
  };
  write_file(downloads() / "archive.tar.gz", "old");
  write_file(downloads() / ".env", "old");
  // An absolute name points into this test's own folder, where nothing may land.
  const fs::path absolute = base_ / "y.plist";
  for (const Case& c : std::vector<Case>{{"a.txt", "a.txt"},
                                         {"a.txt", "a (1).txt"},
                                         {"sub/dir/a.txt", "a (2).txt"},
                                         {"../x.plist", "x.plist"},
                                         {absolute.string(), "y.plist"},
                                         {"archive.tar.gz", "archive.tar (1).gz"},
                                         {".env", ".env (1)"},
                                         {"noext", "noext"},
                                         {"noext", "noext (1)"}}) {
    auto r = download("/status?code=200&body=hello", c.given);
    ASSERT_TRUE(r) << c.given << ": " << r.error();
    EXPECT_EQ(*r, (downloads() / c.saved).string()) << c.given;
    EXPECT_EQ(read_file(downloads() / c.saved), "hello");
  }
  EXPECT_EQ(read_file(downloads() / "archive.tar.gz"), "old");
  EXPECT_EQ(read_file(downloads() / ".env"), "old");
  EXPECT_FALSE(fs::exists(absolute));
}

TEST_F(DownloadsTest, KeepsBinaryBodyIntact) {
  auto r = download("/bytes?n=100000", "blob.bin");
  ASSERT_TRUE(r) << r.error();
  std::string expected;
  for (int i = 0; i < 100000; ++i) expected += static_cast<char>(i % 256);
  EXPECT_EQ(read_file(downloads() / "blob.bin"), expected);
}

TEST_F(DownloadsTest, RefusesAndFailsWithoutWritingAnything) {
  for (const char* name : {"", ".", "..", "/", "a/..", "./"}) {
    auto r = download("/status?code=200&body=x", name);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), std::string("Invalid file name: ") + name);
  }
  auto server_error = download("/status?code=500&body=x", "report.pdf");
  ASSERT_FALSE(server_error);
  EXPECT_EQ(server_error.error(), "Download failed with status 500 Internal Server Error");
  auto refused =
      test::invoke("download_file", {{"url", "http://127.0.0.1:1/"}, {"filename", "r.pdf"}});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Download request failed: ")) << refused.error();
  auto file = test::invoke("download_file", {{"url", "file:///etc/passwd"}, {"filename", "p"}});
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "Download request failed: URL scheme is not allowed");
  EXPECT_TRUE(fs::is_empty(downloads()));
}

// The body goes to disk as it arrives: a download far larger than what the program holds.
TEST_F(DownloadsTest, WritesTheBodyAsItArrives) {
  constexpr uint64_t kMiB = 1 << 20;
  constexpr uint64_t kSize = 128'000'000;  // whole repetitions of the server's pattern
  uint64_t peak = test::peak_memory_of_invoke(
      "download_file",
      {{"url", server_.url("/stream?ascii=1&piece=1048576&total=" + std::to_string(kSize))},
       {"filename", "big.txt"}});
  ASSERT_GT(peak, 0u);
  EXPECT_LT(peak, 64 * kMiB) << peak / kMiB << " MiB";
  EXPECT_EQ(fs::file_size(downloads() / "big.txt"), kSize);
  EXPECT_EQ(std::distance(fs::directory_iterator(downloads()), fs::directory_iterator()), 1);
}

// Nothing of a failed download stays behind, neither under the user's name nor as a part file.
TEST_F(DownloadsTest, AFailedBodyLeavesNoFile) {
  const std::pair<std::string, std::string> cases[] = {
      {"/break", "Failed to read response body: "},
      {"/declared?length=" + std::to_string(uint64_t{1} << 40),
       "Failed to read response body: response body larger than the limit of 1 GiB"},
  };
  for (const auto& [path, error] : cases) {
    auto r = download(path, "r.txt");
    ASSERT_FALSE(r) << path;
    EXPECT_TRUE(r.error().starts_with(error)) << r.error();
    EXPECT_TRUE(fs::is_empty(downloads())) << path;
  }
}

// A download may last as long as its data flows: its head, its pauses and its speed are
// limited, its whole length is not (a large file on a slow line takes minutes).
TEST(DownloadLimits, HeadPausesAndSpeedAreLimitedNotTheWholeLength) {
  using namespace std::chrono_literals;
  EXPECT_EQ(bridge::kDownloadHeadTimeout, 30s);
  EXPECT_EQ(bridge::kDownloadIdleTimeout, 30s);
  EXPECT_EQ(kDownloadLowSpeed, (LowSpeedLimit{1024, 60s}));
  HttpRequest request = bridge::download_request("https://example.invalid/big.zip");
  EXPECT_EQ(request.timeout, std::nullopt);
  EXPECT_EQ(request.head_timeout, bridge::kDownloadHeadTimeout);
  EXPECT_EQ(request.idle_timeout, bridge::kDownloadIdleTimeout);
  EXPECT_EQ(request.low_speed, kDownloadLowSpeed);
  EXPECT_EQ(request.max_body_bytes, uint64_t{1} << 30);
}

// A body that trickles (never pausing long enough for the idle limit) ends at the low-speed
// limit, naming it, and leaves no file; one that flows in bursts above the limit is whole.
TEST_F(DownloadsTest, ABodyThatCrawlsEndsAtTheLowSpeedLimit) {
  using namespace std::chrono_literals;
  const LowSpeedLimit limit{1024, 1s};
  struct Case {
    std::string path;
    std::optional<std::string> error;  // none: saved whole
  };
  const Case cases[] = {
      // 10 bytes every 100 ms, until the client hangs up (or, without a limit, after 30 s).
      {"/stream?endless=1&ascii=1&piece=10&delay_ms=100&cap=3000",
       "Failed to read response body: transfer slower than 1 KiB/s for 1 s"},
      // 2 KB every 300 ms: above the limit in every second.
      {"/stream?ascii=1&piece=2000&delay_ms=300&total=12000", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = bridge::download_file(server_.url(c.path), "slow.txt", limit);
    if (c.error) {
      ASSERT_FALSE(r) << "the whole body was read";
      EXPECT_EQ(r.error(), *c.error);
      EXPECT_TRUE(fs::is_empty(downloads()));
    } else {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(fs::file_size(*r), 12000u);
    }
  }
}

// What appears under the download's name while its body arrives (a file, a link to a file
// elsewhere, a link to nothing) stays as it was: the download takes the next free name.
TEST_F(DownloadsTest, WhatAppearsUnderTheNameMeanwhileIsKept) {
  write_file(base_ / "elsewhere.txt", "elsewhere");
  struct Case {
    std::string name;
    std::optional<std::string> link;  // none: a plain file
    std::string saved;
  };
  const Case cases[] = {
      {"file.txt", std::nullopt, "file (1).txt"},
      {"link.txt", (base_ / "elsewhere.txt").string(), "link (1).txt"},
      {"dangling.txt", (base_ / "missing.txt").string(), "dangling (1).txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path planted = downloads() / c.name;
    std::string path = "/plant?total=100000&path=" + url_encode_component(planted.string());
    if (c.link) path += "&link=" + url_encode_component(*c.link);
    auto r = download(path, c.name);
    ASSERT_TRUE(r) << r.error();
    const fs::path saved = downloads() / c.saved;
    EXPECT_EQ(*r, saved.string());
    EXPECT_EQ(fs::file_size(saved), 100000u);
    if (c.link) {
      ASSERT_TRUE(fs::is_symlink(planted));
      EXPECT_EQ(fs::read_symlink(planted), *c.link);
    } else {
      ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(planted)));
      EXPECT_EQ(read_file(planted), "planted");
    }
  }
  EXPECT_EQ(read_file(base_ / "elsewhere.txt"), "elsewhere");
  EXPECT_FALSE(fs::exists(base_ / "missing.txt"));
}

TEST_F(DownloadsTest, FolderThatCannotBeCreatedIsReported) {
  write_file(downloads(), "a file where the folder belongs");
  auto r = download("/status?code=200&body=x", "a.txt");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Cannot create Downloads dir: ")) << r.error();
}

}  // namespace
}  // namespace zv
