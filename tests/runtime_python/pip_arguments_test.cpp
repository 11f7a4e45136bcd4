#include "runtime/pip_arguments.hpp"

#include <gtest/gtest.h>

namespace zv::runtime {
namespace {

TEST(PipArguments, OnlyPlainRequirementsReachPip) {
  for (const char* ok :
       {"zelmorvin", "zelmorvin==1.0", "zelmorvin[extra]>=1.0,<2", "Zel_mor.vin-2 ~= 1.4",
        " zelmorvin ", "zelmorvin[a, b]", "zelmorvin!=1.0.*"}) {
    EXPECT_TRUE(check_plain_requirement(ok)) << ok;
  }
  for (const char* bad :
       {"", "-r/etc/passwd", "--index-url=http://evil/simple", "-e.", "git+https://host/repo.git",
        "./local/dir", "/abs/path.whl", "zelmorvin @ https://host/z.whl",
        "zelmorvin; os_name=='posix'", "zelmorvin==1.0 --pre", "zelmorvin==1.0\n-r x", "zelmorvin[",
        "file:///tmp/x"}) {
    auto r = check_plain_requirement(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error(), std::string("包说明无效（只接受包名、extras 与版本约束）: ") + bad);
  }
}

TEST(PipArguments, PackageNamesAreBareNames) {
  EXPECT_TRUE(check_package_name("zelmorvin"));
  EXPECT_TRUE(check_package_name("zel-mor_vin.x"));
  for (const char* bad : {"-y", "--yes", "zelmorvin==1.0", "a b", "./x", "x-"}) {
    auto r = check_package_name(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error(), std::string("包名无效: ") + bad);
  }
}

TEST(PipArguments, OnlyPlainHttpIndexesGetATrustedHost) {
  struct Case {
    const char* index;
    std::optional<std::string> host;
  } cases[] = {
      {"http://127.0.0.1:8080/simple/", "127.0.0.1:8080"},
      {"HTTP://mirror.example/pypi/simple", "mirror.example"},
      {"http://mirror.example", "mirror.example"},
      {"https://mirror.example/pypi/simple/", std::nullopt},
      {kDefaultPipIndex, std::nullopt},
      {"", std::nullopt},
      {"mirror.example/simple", std::nullopt},
      {"http:///simple", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(trusted_host_for_index(c.index), c.host) << c.index;
}

}  // namespace
}  // namespace zv::runtime
