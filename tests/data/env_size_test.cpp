// A .env edit never writes a file larger than its own reader takes: such a file would refuse
// every later edit.
#include <gtest/gtest.h>

#include "data/env_editor.hpp"
#include "data/file_io.hpp"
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

}  // namespace
}  // namespace zv::data
