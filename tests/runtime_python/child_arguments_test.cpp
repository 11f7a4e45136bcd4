// Text from the page that becomes a child's argument (pip's requirement and index, the bridge's
// ids, codes and URLs, the path handed to the opener) reaches no child when it holds a control
// character: the run is refused before anything starts.
#include <gtest/gtest.h>

#include "runtime_python/fake_venv.hpp"
#include "support/invoke.hpp"

namespace zv::test {
namespace {

namespace fs = std::filesystem;

class ChildArguments : public FakeVenvTest {
 protected:
  // An opener and a D-Bus tool that leave a mark when they run.
  fs::path recorder(const std::string& name) {
    fs::path script = base_ / name;
    write_file(script, "#!/bin/sh\ntouch '" + (base_ / "child-ran").string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
  }
};

TEST_F(ChildArguments, ControlCharactersReachNoChild) {
  EnvVar opener("ZELMORVIN_OPENER", recorder("opener").string());
  EnvVar gdbus("ZELMORVIN_GDBUS", recorder("gdbus").string());
  const std::string controls[] = {"\n",           "\r",           "\t",
                                  "\x1b[2J",      "\xc2\x85",     "\xe2\x80\xa8",
                                  "\xe2\x80\xae", "\xef\xbb\xbf", "\xe2\x81\xa6"};
  for (const std::string& c : controls) {
    SCOPED_TRACE(testing::PrintToString(c));
    // The file exists, so only its name can refuse the call.
    const std::string file = (base_ / ("f" + c)).string();
    write_file(file, "x");
    const std::pair<const char*, Json> runs[] = {
        {"pip_install", {{"venvDir", venv_}, {"packageSpec", "zelmorvin" + c}}},
        {"pip_install",
         {{"venvDir", venv_},
          {"packageSpec", "zelmorvin"},
          {"indexUrl", "https://example.org/simple/" + c}}},
        {"zelmorvin_list_models",
         {{"venvDir", venv_},
          {"apiType", "openai"},
          {"baseUrl", "https://example.org/v1" + c},
          {"apiKey", "k"}}},
        {"zelmorvin_install_skill",
         {{"venvDir", venv_}, {"workspaceId", "w1"}, {"url", "https://example.org/s" + c}}},
        {"zelmorvin_feishu_onboard_poll", {{"venvDir", venv_}, {"deviceCode", "d" + c}}},
        {"zelmorvin_feishu_validate", {{"venvDir", venv_}, {"appId", "a" + c}, {"appSecret", "s"}}},
        {"zelmorvin_qqbot_onboard_poll", {{"venvDir", venv_}, {"sessionId", c + "s"}}},
        {"open_file_with_default", {{"path", file}}},
        {"show_item_in_folder", {{"path", file}}},
    };
    for (const auto& [command, payload] : runs) {
      auto r = invoke(command, payload);
      EXPECT_FALSE(r) << command;
    }
    EXPECT_TRUE(calls().empty());
    EXPECT_FALSE(fs::exists(base_ / "child-ran"));
  }
}

}  // namespace
}  // namespace zv::test
