/*
 * Tests the service log command, which returns the tail of a workspace's zelmorvin-serve.log with
 * its path and whether bytes were cut. It is called both by name through invoke and directly.
 */
#include "runtime/service_log.hpp"

#include <gtest/gtest.h>

#include "support/invoke.hpp"
#include "support/temp_env.hpp"

namespace zv::runtime {
namespace {

namespace fs = std::filesystem;

class ServiceLogTest : public test::TempEnvTest {
 protected:
  fs::path log() const { return root_ / "workspaces" / "ws" / "logs" / "zelmorvin-serve.log"; }
};

TEST_F(ServiceLogTest, TailRules) {
  auto missing = test::invoke("zelmorvin_service_log", {{"workspaceId", "ws"}});
  ASSERT_TRUE(missing) << missing.error();
  // A missing log gives empty, untruncated content rather than an error.
  EXPECT_EQ(*missing, Json({{"path", log().string()}, {"content", ""}, {"truncated", false}}));

  struct Case {
    size_t size;
    std::optional<uint64_t> tail;
    size_t expected_bytes;
    bool truncated;
  };
  // The default tail is 40000 bytes, a requested tail is capped at 400000, and a tail of 0 returns
  // nothing, marked truncated.
  const std::vector<Case> cases = {
      {40000, std::nullopt, 40000, false},
      {40001, std::nullopt, 40000, true},
      {500000, 1000000, 400000, true},
      {10, 0, 0, true},
      {10, 10, 10, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes");
    write_file(log(), std::string(c.size, 'x'));
    auto r = zelmorvin_service_log("ws", c.tail);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->content.size(), c.expected_bytes);
    EXPECT_EQ(r->truncated, c.truncated);
  }

  // A character cut by the start of the tail shows as replacement characters.
  write_file(log(), "中文");
  // Each character is three bytes, so the 4-byte tail starts on 中's last byte, which decodes as
  // U+FFFD.
  EXPECT_EQ(zelmorvin_service_log("ws", 4)->content, "\xEF\xBF\xBD文");
  // The workspace id is checked, so ../ws is refused.
  EXPECT_FALSE(zelmorvin_service_log("../ws", 4));
}

}  // namespace
}  // namespace zv::runtime
