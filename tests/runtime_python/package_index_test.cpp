#include "runtime/package_index.hpp"

#include <gtest/gtest.h>

#include "core/text.hpp"
#include "runtime_python/local_index.hpp"
#include "support/bounded_child.hpp"
#include "support/invoke.hpp"
#include "support/temp_env.hpp"

namespace zv::runtime {
namespace {

const IndexFallbacks kFallbacks{"https://mirror.example/m", "mirror.example",
                                "https://index.example", "index.example"};

TEST(PackageIndex, RequestAddresses) {
  struct Case {
    std::optional<std::string> index;
    std::vector<std::string> urls;
  } cases[] = {
      {std::nullopt, {"https://mirror.example/m/pypi/p/json", "https://index.example/pypi/p/json"}},
      {"http://local:1/simple",
       {"http://local:1/pypi/p/json", "https://mirror.example/m/pypi/p/json",
        "https://index.example/pypi/p/json"}},
      {"http://local:1/simple/", {"http://local:1/pypi/p/json"}},
      {"http://local:1/simple///", {"http://local:1/pypi/p/json"}},
      {"http://local:1/a/simple/simple", {"http://local:1/a/pypi/p/json"}},
      {"https://index.example/other/simple/",
       {"https://index.example/other/pypi/p/json", "https://mirror.example/m/pypi/p/json"}},
      {"https://mirror.example/x",
       {"https://mirror.example/x/pypi/p/json", "https://index.example/pypi/p/json"}},
      {"",
       {"/pypi/p/json", "https://mirror.example/m/pypi/p/json",
        "https://index.example/pypi/p/json"}},
  };
  for (const auto& c : cases) {
    auto urls = version_request_urls("p", c.index, kFallbacks);
    if (c.urls.size() == 1) urls.resize(1);  // only the caller's address matters here
    EXPECT_EQ(urls, c.urls) << c.index.value_or("(none)");
  }
  // The name is one path segment, whatever it holds.
  EXPECT_EQ(version_request_urls("a b/../c?d", "http://h/simple", kFallbacks)[0],
            "http://h/pypi/a%20b%2F..%2Fc%3Fd/json");
}

TEST(PackageIndex, VersionsNewestFirstWithoutDevelopmentReleases) {
  Json releases = Json::object();
  for (const char* v : {"9.1", "1.0rc1", "1.0", "2.0a1", "10.0", "1.0.post1", "1.0.dev3",
                        "2.0alpha", "3.0.DEV", "9.10", "1.0.1", "1.0.0", "2.0b1"}) {
    releases[v] = Json::array();
  }
  EXPECT_EQ(sorted_release_versions(releases),
            (std::vector<std::string>{"10.0", "9.10", "9.1", "2.0a1", "2.0b1", "1.0.1", "1.0.0",
                                      "1.0.post1", "1.0", "1.0rc1"}));
  EXPECT_TRUE(sorted_release_versions(Json{{"1.0.dev1", 1}, {"2.0ALPHA", 2}}).empty());
  // A piece too large for 64 bits counts as 0.
  EXPECT_EQ(sorted_release_versions(Json{{"99999999999999999999.0", 1}, {"1.0", 2}}),
            (std::vector<std::string>{"1.0", "99999999999999999999.0"}));
}

class PackageIndexServer : public test::TempEnvTest {
 protected:
  void SetUp() override {
    TempEnvTest::SetUp();
    auto page = [&](const std::string& site, const std::string& body) {
      write_file(base_ / "www" / site / "pypi" / "p" / "json", body);
    };
    page("good",
         R"({"info": {}, "releases": {"1.0": [], "1.10": [], "1.9rc1": [], "2.0.dev1": []}})");
    page("bad", "<html>not json</html>");
    page("other", R"({"releases": ["1.0"]})");
    server_ = test::serve_folder(base_ / "www");
  }
  IndexFallbacks fallbacks(const std::string& mirror, const std::string& public_index) {
    return {server_->url("/" + mirror), "no-such-marker", server_->url("/" + public_index),
            "no-such-marker-either"};
  }
  std::unique_ptr<test::HttpTestServer> server_;
};

TEST_F(PackageIndexServer, FirstAnswerWithoutErrorStatusDecides) {
  // The caller's index does not know the package: the mirror answers.
  auto listed =
      fetch_pypi_versions("p", server_->url("/missing/simple/"), fallbacks("good", "bad"));
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(*listed, R"(["1.10","1.9rc1","1.0"])");

  // A body that is not JSON ends the call, although the next address would have answered.
  auto bad = fetch_pypi_versions("p", server_->url("/bad/simple"), fallbacks("good", "good"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().rfind("parse PyPI JSON failed: ", 0), 0u) << bad.error();

  auto other = fetch_pypi_versions("p", server_->url("/other"), fallbacks("good", "good"));
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), "unexpected PyPI JSON format: missing 'releases'");
}

TEST_F(PackageIndexServer, CommandAnswersTheArrayText) {
  // The caller's index answers, so the built-in fallbacks are never asked.
  auto r = test::invoke("fetch_pypi_versions",
                        {{"package", "p"}, {"indexUrl", server_->url("/good/simple/")}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, R"(["1.10","1.9rc1","1.0"])");
}

// An answer listing 400,000 releases is read in time linear in its size: the JSON builder
// used to search the releases read so far for each new one, and the call never ended.
TEST_F(PackageIndexServer, AnAnswerOfManyReleasesIsReadInLinearTime) {
  constexpr size_t kReleases = 400'000;
  std::string body = R"({"info": {}, "releases": {)";
  for (size_t i = 0; i < kReleases; ++i) {
    body += (i ? ",\"1." : "\"1.") + std::to_string(i) + "\": []";
  }
  body += "}}";
  write_file(base_ / "www/many/pypi/p/json", body);
  EXPECT_TRUE(test::within_cpu_time(20, [&] {
    auto listed = fetch_pypi_versions("p", server_->url("/many"), fallbacks("many", "many"));
    if (!listed) return false;
    auto versions = parse_json(*listed);
    return versions && versions->size() == kReleases &&
           (*versions)[0] == "1." + std::to_string(kReleases - 1);
  }));
}

TEST_F(PackageIndexServer, EveryAddressFailingReportsTheLastOne) {
  auto r = fetch_pypi_versions("p", server_->url("/a"), fallbacks("b", "c"));
  ASSERT_FALSE(r);
  std::string last = server_->url("/c/pypi/p/json");
  EXPECT_EQ(r.error(), "fetch PyPI versions failed (" + last +
                           "): HTTP status client error (404 Not Found) for url (" + last + ")");

  // No server at all: the client's own error text.
  auto refused =
      fetch_pypi_versions("p", "http://127.0.0.1:1/simple",
                          {"http://127.0.0.1:1/m", "x-marker", "http://127.0.0.1:1/i", "y-marker"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(
      refused.error().rfind("fetch PyPI versions failed (http://127.0.0.1:1/i/pypi/p/json): ", 0),
      0u)
      << refused.error();
}

// A name or an index address of any length is quoted only in part: the answer stays bounded, and
// says which address failed and why, whether the index answers an error status or is not there.
TEST_F(PackageIndexServer, ErrorsQuoteABoundedPartOfWhatTheyWereGiven) {
  struct Case {
    std::string shape;
    std::string package;
    std::string index_path;  // below the test server, or "" for no server
  };
  const Case cases[] = {
      {"a short name", "p", "/a"},
      {"a name of 4,000 bytes", std::string(4000, 'n'), "/a"},
      {"a name of 4,000 bytes to escape", std::string(4000, '%'), "/a"},
      {"a Chinese name of 1,500 characters",
       [] {
         std::string s;
         for (int i = 0; i < 1500; ++i) s += "包";
         return s;
       }(),
       "/a"},
      {"a long index address", "p", "/" + std::string(4000, 'i')},
      {"a name of 4,000 bytes, no server", std::string(4000, 'n'), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    const std::string index =
        c.index_path.empty() ? "http://127.0.0.1:1/simple" : server_->url(c.index_path);
    const IndexFallbacks none =
        c.index_path.empty()
            ? IndexFallbacks{"http://127.0.0.1:1/m", "x-marker", "http://127.0.0.1:1/i", "y-marker"}
            : fallbacks("b", "c");
    auto r = fetch_pypi_versions(c.package, index, none);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("fetch PyPI versions failed (http://127.0.0.1:"))
        << r.error();
    EXPECT_LT(r.error().size(), 3 * kQuotedBytes + 200) << r.error();
    if (!c.index_path.empty()) {
      EXPECT_NE(r.error().find("404 Not Found"), std::string::npos) << r.error();
    }
  }
}

}  // namespace
}  // namespace zv::runtime
