#pragma once
// A test whose data root holds one scaffolded workspace, "w1", made through the real command.

#include <gtest/gtest.h>

#include "support/invoke.hpp"
#include "support/temp_env.hpp"

namespace zv::test {

class WorkspaceEnvTest : public TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    auto made = invoke("create_workspace", {{"id", "w1"}, {"name", "W"}, {"setCurrent", true}});
    ASSERT_TRUE(made) << made.error();
  }
  std::filesystem::path ws() const { return root_ / "workspaces/w1"; }
};

}  // namespace zv::test
