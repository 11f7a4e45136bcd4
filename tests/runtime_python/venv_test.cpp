// create_venv and install_bundled_python against a scripted shipped interpreter.
#include <gtest/gtest.h>

#include "support/fixtures.hpp"
#include "support/invoke.hpp"
#include "support/shipped_server.hpp"

namespace zv::test {
namespace {

class ShippedRuntime : public ShippedServerTest {
 protected:
  // _internal starts empty, so the install test sees no interpreter until it installs the fake
  // python3.
  void SetUp() override {
    ShippedServerTest::SetUp();
    internal_ = server_ / "_internal";
    fs::create_directories(internal_);
    venv_ = (root_ / "venv").string();
  }
  Result<Json> create(const std::string& dir) {
    // An empty pythonCommand leaves the choice of interpreter to the command, and the calls
    // recorded below show it runs the shipped python3.
    return invoke("create_venv", {{"pythonCommand", Json::array()}, {"venvDir", dir}});
  }

  fs::path internal_;
  std::string venv_;
};

TEST_F(ShippedRuntime, VenvIsCreatedByTheShippedInterpreterInItsOwnEnvironment) {
  auto python = internal_ / "python3";
  install_fake_python(python);
  // PYTHONHOME is set and PYTHONNOUSERSITE unset for the test, so the checks on the second call
  // show the command clears or sets these itself instead of inheriting them.
  EnvVar home("PYTHONHOME", "/elsewhere");
  EnvVar user_site("PYTHONNOUSERSITE", std::nullopt);

  // A plain file where the environment belongs is not an environment.
  write_file(venv_, "not a venv");
  auto created = create(venv_);
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(*created, venv_);
  auto calls = fake_python_calls(python);
  ASSERT_EQ(calls.size(), 2u);  // the pip probe, then the environment
  EXPECT_EQ(calls[1].argv, (std::vector<std::string>{"-m", "venv", venv_}));
  EXPECT_FALSE(calls[1].has_env("PYTHONHOME"));
  EXPECT_EQ(calls[1].env_value("PYTHONNOUSERSITE"), "1");
  EXPECT_EQ(calls[1].env_value("PYTHONPATH"), internal_.string());

  // The .exit file beside the fake interpreter sets its exit status, so the venv step fails.
  write_file(python.string() + ".exit", "1");
  auto failed = create(venv_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "venv creation failed");

  // A real environment (it has bin/python) is left alone: nothing runs.
  fs::remove(venv_);
  write_file(root_ / "venv" / "bin" / "python", "");
  ASSERT_TRUE(create(venv_));
  // Four calls: two from the first creation and two from the failed one; the existing environment
  // adds none.
  EXPECT_EQ(fake_python_calls(python).size(), 4u);

  // Only root_/venv is accepted as the environment directory.
  auto elsewhere = create((base_ / "other").string());
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error(),
            "虚拟环境目录无效（必须是 " + venv_ + "）: " + (base_ / "other").string());
}

TEST_F(ShippedRuntime, InstallReportsTheShippedInterpreter) {
  auto missing = invoke("install_bundled_python", Json::object());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "安装包内置 Python 不可用。请重新安装 Zelmorvin 以恢复 "
            "resources/zelmorvin-server/_internal");
  // Without an interpreter, create_venv fails with its own shorter message.
  auto no_venv = create(venv_);
  ASSERT_FALSE(no_venv);
  EXPECT_EQ(no_venv.error(), "安装包内置 Python 不可用，请重新安装 Zelmorvin");

  install_fake_python(internal_ / "python3");
  // The result names the shipped interpreter and the server folder; the given pythonSeries and
  // logPath do not appear in it.
  auto r = invoke("install_bundled_python", {{"pythonSeries", "3.12"}, {"logPath", "/x"}});
  ASSERT_TRUE(r) << r.error();
  std::string path = (internal_ / "python3").string();
  EXPECT_EQ(*r, (Json{{"pythonCommand", {path}},
                      {"pythonPath", path},
                      {"installDir", (base_ / "server").string()},
                      {"assetName", "bundled-internal"},
                      {"tag", "bundled"}}));
}

}  // namespace
}  // namespace zv::test
