// A .env edit never writes a file larger than its own reader takes: such a file would refuse
// every later edit.
#include <gtest/gtest.h>

#include <algorithm>

#include "data/env_editor.hpp"
#include "data/file_io.hpp"
#include "support/bounded_child.hpp"
#include "support/invoke.hpp"
#include "support/temp_env.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

class EnvSizeTest : public test::TempEnvTest {};

TEST_F(EnvSizeTest, EditPastTheReadersCapIsRefused) {
  ASSERT_TRUE(workspace_update_env("w1", {{"KEEP", "1"}}));
  const fs::path env = root_ / "workspaces/w1/.env";
  const std::string before = read_file(env);

  std::vector<EnvEntry> entries;
  const std::string value(1024, 'v');
  for (uint64_t i = 0; i * value.size() <= kSmallFileCap; ++i) {
    entries.push_back({"KEY_" + std::to_string(i), value});
  }
  auto refused = workspace_update_env("w1", entries);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "write .env failed: the file would be larger than 4 MiB");
  EXPECT_EQ(read_file(env), before);

  entries.resize(entries.size() / 2);
  EXPECT_TRUE(workspace_update_env("w1", entries));
  EXPECT_TRUE(workspace_update_env("w1", {{"AFTER", "ok"}}));
}

// An edit of 200,000 entries, from the page's message text to the written file, holds each
// entry a few times at most: its peak stays below 100 MB.
TEST_F(EnvSizeTest, AnEditOfManyEntriesStaysSmall) {
  constexpr size_t kEntries = 200'000;
  constexpr uint64_t kMiB = 1 << 20;
  test::BoundedRun run = test::run_bounded(60, 4096 * kMiB, [] {
    std::string message = R"({"workspaceId":"w1","entries":[)";
    for (size_t i = 0; i < kEntries; ++i) {
      message +=
          (i ? R"(,{"key":"KEY_)" : R"({"key":"KEY_)") + std::to_string(i) + R"(","value":"v"})";
    }
    message += "]}";
    auto payload = parse_json(message);
    return payload && test::invoke("workspace_update_env", std::move(*payload)).ok();
  });
  ASSERT_TRUE(run.verdict);
  EXPECT_LT(run.peak_bytes, 100 * kMiB) << run.peak_bytes / kMiB << " MiB";
  const std::string text = read_file(root_ / "workspaces/w1/.env");
  EXPECT_EQ(std::count(text.begin(), text.end(), '='), kEntries);
  EXPECT_NE(text.find("\nKEY_199999=v\n"), std::string::npos);
}

}  // namespace
}  // namespace zv::data
