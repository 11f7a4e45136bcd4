#include "core/home.hpp"

#include <gtest/gtest.h>

#include "support/temp_env.hpp"

namespace zv {
namespace {

namespace fs = std::filesystem;

class UserDirsTest : public test::TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    config_var_.emplace("XDG_CONFIG_HOME", std::nullopt);
  }
  void TearDown() override {
    config_var_.reset();
    TempEnvTest::TearDown();
  }
  std::optional<test::EnvVar> config_var_;
};

// The folder list is the user's own file and may hold anything: only "$HOME/..." and absolute
// paths are taken; any other value (relative, garbled, not UTF-8) means the usual folder, never
// a path relative to the working folder.
TEST_F(UserDirsTest, OnlyAbsoluteFoldersAreTaken) {
  const fs::path downloads = home_ / "Downloads";
  const std::pair<std::string, fs::path> cases[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n", home_ / "Dl"},
      {"# c\n  XDG_DOWNLOAD_DIR=\"/srv/dl\"  \n", "/srv/dl"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\xff\"\n", home_ / "\xff"},
      {"XDG_DOWNLOAD_DIR=\"\xff\xfe\"\n", downloads},
      {"XDG_DOWNLOAD_DIR=\"\xff/Downloads\"\n", downloads},
      {"XDG_DOWNLOAD_DIR=\"Downloads\"\n", downloads},
      {"XDG_DOWNLOAD_DIR=./dl\n", downloads},
      {"XDG_DOWNLOAD_DIR=\"~/dl\"\n", downloads},
      {"XDG_DOWNLOAD_DIR=\"$HOMEdl\"\n", downloads},
      {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", downloads},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", downloads},
      {"XDG_DOWNLOAD_DIR=\"\"\n", downloads},
      {"XDG_DOWNLOAD_DIR=\"\n", downloads},
      {std::string("XDG_DOWNLOAD_DIR=\"/a\0b\"\n", 24), downloads},
      {"\xef\xbb\xbf\xff\xfe\x80garbage=\"\xc3\"\n", downloads},
      {"", downloads},
  };
  fs::path file = home_ / ".config/user-dirs.dirs";
  for (const auto& [content, expected] : cases) {
    SCOPED_TRACE(testing::PrintToString(content));
    write_file(file, content);
    auto dir = downloads_dir();
    ASSERT_TRUE(dir);
    EXPECT_EQ(*dir, expected);
    EXPECT_TRUE(dir->is_absolute());
  }
  write_file(file, "XDG_DESKTOP_DIR=\"\xe6\xa1\x8c\xff\"\n");
  EXPECT_EQ(desktop_dir(), home_ / "Desktop");
  fs::remove(file);
  EXPECT_EQ(desktop_dir(), home_ / "Desktop");
}

}  // namespace
}  // namespace zv
