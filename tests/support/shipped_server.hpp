#pragma once
// A test whose shipped server folder is `<temp>/server`: absent until the test installs it.

#include <optional>

#include "support/temp_env.hpp"

namespace zv::test {

class ShippedServerTest : public TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    server_ = base_ / "server";
    server_var_.emplace("ZELMORVIN_BUNDLED_SERVER_DIR", server_.string());
  }
  void TearDown() override {
    server_var_.reset();
    TempEnvTest::TearDown();
  }
  // Points the shipped server folder elsewhere.
  void move_server(const std::filesystem::path& dir) {
    server_var_.reset();
    server_ = dir;
    server_var_.emplace("ZELMORVIN_BUNDLED_SERVER_DIR", server_.string());
  }

  std::filesystem::path server_;
  std::optional<EnvVar> server_var_;
};

}  // namespace zv::test
