#include "runtime/pip_arguments.hpp"

#include <gtest/gtest.h>

#include "support/repeated_text.hpp"

namespace zv::runtime {
namespace {

TEST(PipArguments, OnlyPlainRequirementsReachPip) {
  for (const char* ok :
       {"zelmorvin", "zelmorvin==1.0", "zelmorvin[extra]>=1.0,<2", "Zel_mor.vin-2 ~= 1.4",
        " zelmorvin ", "zelmorvin[a, b]", "zelmorvin!=1.0.*",
        // Blanks around operators, commas and extras.
        "zelmorvin>=1.0, <2.0", "zelmorvin >= 1.0 , < 2.0", "zelmorvin\t>=1.0,\t<2.0",
        "zelmorvin [ a , b ] >=1.0 ,<2 "}) {
    EXPECT_TRUE(check_plain_requirement(ok)) << ok;
  }
  for (const char* bad :
       {"", "-r/etc/passwd", "--index-url=http://evil/simple", "-e.", "git+https://host/repo.git",
        "./local/dir", "/abs/path.whl", "zelmorvin @ https://host/z.whl",
        "zelmorvin; os_name=='posix'", "zelmorvin==1.0 --pre", "zelmorvin==1.0\n-r x", "zelmorvin[",
        "file:///tmp/x", "zelmorvin>=1.0, ", "zelmorvin, >=1.0", "zelmorvin>=1. 0",
        "zelmorvin>=1.0, -r x", "zelmorvin >= 1.0 ,, <2"}) {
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

using test::times;

// Names of any length and shape are answered by the rule, without recursion: a pattern engine
// crashed on a name of 50,000 characters.
TEST(PipArguments, LongAndPathologicalNamesAreAnsweredByTheRule) {
  constexpr size_t kLong = 50'000, kHuge = 1 << 20;
  const std::string a_long(kLong, 'a'), a_huge(kHuge, 'a');
  struct Case {
    std::string spec;
    bool requirement_ok;
    bool name_ok;
  };
  const Case cases[] = {
      {a_long, true, true},
      {a_huge, true, true},
      {"a" + std::string(kHuge, '-') + "a", true, true},
      {"a" + std::string(kHuge, '.') + "b", true, true},
      {std::string(kHuge, '-'), false, false},
      {a_huge + "-", false, false},
      {times("a-", kHuge / 2), false, false},
      {times("a-", kHuge / 2) + "a", true, true},
      {std::string(kHuge, ' ') + "zelmorvin" + std::string(kHuge, ' '), true, false},
      {std::string(kHuge, ' '), false, false},
      {"z[" + times("e,", kHuge / 2) + "e]", true, false},
      {"z[" + times("e,", kHuge / 2) + "]", false, false},
      {"z[" + times(" e ,", kHuge / 4) + " e ]>=1", true, false},
      {"z" + times("[", kHuge) + times("]", kHuge), false, false},
      {times("[", kHuge), false, false},
      {"z[" + a_huge, false, false},
      {"z==" + std::string(kHuge, '1'), true, false},
      {"z>=" + times("1.", kHuge / 2) + "0", true, false},
      {"z" + times(">=1,", kHuge / 4) + "<2", true, false},
      {"z" + times(" >= 1 , ", kHuge / 8) + "<2", true, false},
      {"z" + times(" >= 1 , ", kHuge / 8), false, false},
      {"z" + times(">=1,", kHuge / 4), false, false},
      {"z" + times(">=", kHuge / 2), false, false},
      {"z" + times("=", kHuge), false, false},
      {"z===" + a_huge, true, false},
      {"z====1", false, false},
      {"z" + std::string(kHuge, '<') + "1", false, false},
      {a_huge + " @ https://host/z.whl", false, false},
      {a_huge + "; os_name=='posix'", false, false},
      {a_huge + "\n-r x", false, false},
      {"-" + a_huge, false, false},
      {times("\xe4\xb8\xad", kHuge / 3), false, false},
  };
  for (const auto& c : cases) {
    std::string shown = c.spec.substr(0, 30) + "…(" + std::to_string(c.spec.size()) + ")";
    auto requirement = check_plain_requirement(c.spec);
    EXPECT_EQ(bool(requirement), c.requirement_ok) << shown;
    if (!requirement) {
      // The refusal names the spec, shortened to its first 200 bytes.
      EXPECT_TRUE(requirement.error().starts_with("包说明无效（只接受包名、extras 与版本约束）: "));
      EXPECT_LT(requirement.error().size(), 400u) << shown;
    }
    auto name = check_package_name(c.spec);
    EXPECT_EQ(bool(name), c.name_ok) << shown;
    if (!name) {
      EXPECT_LT(name.error().size(), 300u) << shown;
    }
  }
}

// The trusted host is the host (and port) alone: never the userinfo, whatever it holds.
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
      {"http://user:s3cr3t@127.0.0.1:8080/simple/", "127.0.0.1:8080"},
      {"http://user:p@ss@mirror.example/simple", "mirror.example"},
      {"http://tok3n@mirror.example?x=a@b", "mirror.example"},
      {"http://mirror.example:81#a@b", "mirror.example:81"},
      {"http://user:s3cr3t@/simple", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(trusted_host_for_index(c.index), c.host) << c.index;
}

}  // namespace
}  // namespace zv::runtime
