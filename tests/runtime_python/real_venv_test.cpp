// The whole life of the backend package in a real virtual environment: created by the shipped
// runtime (here a link to the system interpreter), installed from a local index, upgraded from
// a local folder, a failing and a broken installation, removal, and an index that cannot be
// reached. One test, one environment: creating it is the slow part.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/text.hpp"
#include "runtime_python/local_index.hpp"
#include "support/free_port.hpp"
#include "support/invoke.hpp"
#include "support/shipped_server.hpp"

namespace zv::test {
namespace {

class RealVenv : public ShippedServerTest {
 protected:
  void SetUp() override {
    ShippedServerTest::SetUp();
    auto internal = server_ / "_internal";
    std::filesystem::create_directories(internal);
    std::filesystem::create_symlink("/usr/bin/python3", internal / "python3");
    venv_ = (root_ / "venv").string();
  }

  Result<Json> install(const std::string& spec, const std::optional<std::string>& index,
                       RecordingSink* sink = nullptr) {
    Json payload{{"venvDir", venv_}, {"packageSpec", spec}};
    if (index) payload["indexUrl"] = *index;
    return invoke("pip_install", payload, sink);
  }
  std::string version() {
    auto v = invoke("zelmorvin_version", {{"venvDir", venv_}});
    return v ? v->get<std::string>() : "error: " + v.error();
  }

  std::string venv_;
  // pip must look only where the test says, whatever the machine's configuration holds.
  EnvVar no_config_{"PIP_CONFIG_FILE", "/dev/null"};
  EnvVar no_links_{"PIP_FIND_LINKS", std::nullopt};
  EnvVar no_version_check_{"PIP_DISABLE_PIP_VERSION_CHECK", "1"};
};

TEST_F(RealVenv, CreateInstallUpgradeAndRemove) {
  // A folder without an interpreter is not an environment yet.
  std::filesystem::create_directories(venv_);
  auto created = invoke("create_venv", {{"pythonCommand", Json::array()}, {"venvDir", venv_}});
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(*created, venv_);
  ASSERT_TRUE(std::filesystem::exists(root_ / "venv" / "bin" / "python"));
  auto config = read_file(root_ / "venv" / "pyvenv.cfg");
  EXPECT_NE(config.find((base_ / "server" / "_internal").string()), std::string::npos) << config;

  // Installation from a package index (plain http on loopback).
  auto packages = base_ / "index";
  build_fixture_index(packages, {"1.0.0"});
  auto index = serve_folder(packages);
  RecordingSink sink;
  auto installed = install("zelmorvin", index->url("/simple/"), &sink);
  ASSERT_TRUE(installed) << installed.error();
  auto log = installed->get<std::string>();
  EXPECT_NE(log.find("=== pip upgrade (best-effort) ===\n"), std::string::npos);
  EXPECT_NE(log.find("Successfully installed zelmorvin-1.0.0"), std::string::npos) << log;
  EXPECT_TRUE(ends_with(log, "import zelmorvin.velsario.bridge: OK\nzelmorvin version: 1.0.0\n"));
  std::vector<int> percents;
  size_t lines_before_install = 0;
  for (const auto& [name, e] : sink.events) {
    ASSERT_EQ(name, "pip_install_event");
    if (e["kind"] == "stage") {
      percents.push_back(e["percent"].get<int>());
    } else if (percents.size() == 1) {
      ++lines_before_install;
    }
  }
  EXPECT_EQ(percents, (std::vector<int>{40, 70, 95, 100}));
  EXPECT_GE(lines_before_install, 2u);  // the heading and the (failed) upgrade's output
  EXPECT_EQ(version(), "1.0.0");

  // Upgrade from a local folder only (the built-in index is never asked).
  build_fixture_index(packages, {"1.1.0", "2.0.0:nobridge"});
  {
    EnvVar no_index("PIP_NO_INDEX", "1");
    EnvVar links("PIP_FIND_LINKS", (packages / "packages").string());
    auto upgraded = install("zelmorvin<2", std::nullopt);
    ASSERT_TRUE(upgraded) << upgraded.error();
    EXPECT_EQ(version(), "1.1.0");

    auto broken = install("zelmorvin==2.0.0", std::nullopt);
    ASSERT_FALSE(broken);
    EXPECT_TRUE(starts_with(broken.error(), "zelmorvin 已安装，但缺少 Velsario 所需模块"));
    EXPECT_NE(broken.error().find("zelmorvin.velsario"), std::string::npos) << broken.error();
  }

  auto missing = install("zelmorvin==9.9.9", index->url("/simple/"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(
      starts_with(missing.error(), "pip install failed: exit status: 1\n\n--- output tail ---\n"));
  EXPECT_NE(missing.error().find("zelmorvin==9.9.9"), std::string::npos) << missing.error();

  auto removed = invoke("pip_uninstall", {{"venvDir", venv_}, {"packageName", "zelmorvin"}});
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, "ok");
  EXPECT_TRUE(starts_with(version(), "error: python failed: exit status: 1\n")) << version();

  // An index that cannot be reached (a refused port): the best-effort upgrade asks each package
  // once instead of retrying, and the failed installation names the cause for the page to tell.
  {
    HeldPort closed;
    RecordingSink offline;
    auto unreachable = install(
        "zelmorvin", "http://127.0.0.1:" + std::to_string(closed.port()) + "/simple/", &offline);
    ASSERT_FALSE(unreachable);
    std::string upgrade;
    int stages = 0;
    for (const auto& [name, e] : offline.events) {
      if (e["kind"] == "stage") ++stages;
      if (e["kind"] == "line" && stages == 1) upgrade += e["text"].get<std::string>();
    }
    EXPECT_NE(upgrade.find("=== pip upgrade (best-effort) ==="), std::string::npos) << upgrade;
    EXPECT_EQ(upgrade.find("Retrying"), std::string::npos) << upgrade;
    EXPECT_TRUE(starts_with(unreachable.error(), "pip install failed: exit status: 1\n"));
    EXPECT_NE(unreachable.error().find("Connection refused"), std::string::npos)
        << unreachable.error();
  }

  // An existing environment is left alone.
  auto again =
      invoke("create_venv", {{"pythonCommand", Json::array({"python3"})}, {"venvDir", venv_}});
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(read_file(root_ / "venv" / "pyvenv.cfg"), config);
}

}  // namespace
}  // namespace zv::test
