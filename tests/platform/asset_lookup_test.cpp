/*
 * Checks the table of embedded web assets built from the fixture web_dist directory. find_asset
 * maps a request path to an entry, with fallbacks, and serve_asset returns the entry's bytes,
 * content type and security policy. The served bytes are compared with the fixture files on disk.
 * The HTML policy must hash only the page's inline script, and content_type_for must sniff the
 * content when the extension says nothing.
 */
#include "platform/asset_lookup.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <filesystem>
#include <fstream>

namespace zv::platform {
// Built from tests/fixtures/web_dist by the embedding tool.
const AssetTable& fixture_assets();
}  // namespace zv::platform

namespace zv::test {
namespace {

namespace fs = std::filesystem;

using platform::fixture_assets;
using platform::serve_asset;

// ZV_SOURCE_DIR must be defined by the build; it locates the fixture files the table was built
// from.
const fs::path kDist = fs::path(ZV_SOURCE_DIR) / "tests" / "fixtures" / "web_dist";

// Reads the file in binary mode, so the comparison is byte for byte. A file that cannot be opened
// gives an empty string.
std::string on_disk(const std::string& rel) {
  std::ifstream in(kDist / rel, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Per these cases, an empty path or "/" maps to index.html. A bare name tries "name.html", then
// "name/index.html". A trailing slash is ignored and escapes are decoded. A bad escape, an unknown
// path or a ".." prefix all fall back to /index.html instead of failing.
TEST(AssetLookup, RequestPathsAndFallbacks) {
  struct Case {
    const char* request;
    const char* served;
  } cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/about", "/about.html"},
      {"/about/", "/about.html"},
      {"/nested", "/nested/index.html"},
      {"/nested/", "/nested/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/assets/app%2Ejs", "/assets/app.js"},
      {"/assets/app%zz.js", "/index.html"},
      {"/pet", "/index.html"},
      {"/web/manifest.json", "/index.html"},
      {"/no/such/file", "/index.html"},
      {"/../index.html", "/index.html"},
  };
  for (const auto& c : cases) {
    const auto* hit = platform::find_asset(fixture_assets(), c.request);
    // No request in this table may come back null; the index page is always the last resort.
    ASSERT_NE(hit, nullptr) << c.request;
    EXPECT_EQ(hit->path, c.served) << c.request;
  }
}

TEST(AssetLookup, ServesExactBytesWithTypes) {
  auto js = serve_asset(fixture_assets(), "/assets/app.js");
  ASSERT_TRUE(js);
  EXPECT_EQ(js->bytes, on_disk("assets/app.js"));
  EXPECT_EQ(js->content_type, "text/javascript");
  // Only HTML carries a policy; a script is served with none.
  EXPECT_TRUE(js->csp.empty());

  auto logo = serve_asset(fixture_assets(), "/logo.png");
  auto copy = serve_asset(fixture_assets(), "/assets/logo-copy.png");
  ASSERT_TRUE(logo && copy);
  EXPECT_EQ(logo->bytes, on_disk("logo.png"));
  EXPECT_EQ(logo->bytes, copy->bytes);
  EXPECT_EQ(logo->content_type, "image/png");
  // Identical files are stored once.
  EXPECT_EQ(platform::find_asset(fixture_assets(), "/logo.png")->brotli.data(),
            platform::find_asset(fixture_assets(), "/assets/logo-copy.png")->brotli.data());
}

// The inline script's exact text is hashed with SHA-256. Its 32 bytes become 44 base64 characters,
// which fit the 64-byte buffer along with the NUL that EVP_EncodeBlock writes.
TEST(AssetLookup, HtmlCarriesPolicyWithInlineScriptHash) {
  auto page = serve_asset(fixture_assets(), "/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->content_type, "text/html");
  std::string script = "document.documentElement.dataset.theme = \"dark\";";
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), digest);
  char b64[64] = {};
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64), digest, sizeof digest);
  // Cuts out the script-src directive, up to its ';', so a hash found elsewhere in the policy
  // would not count.
  std::string script_src = page->csp.substr(page->csp.find("script-src"));
  script_src = script_src.substr(0, script_src.find(';'));
  EXPECT_NE(script_src.find(std::string("'sha256-") + b64 + "'"), std::string::npos) << page->csp;
  // Only the inline script: the external module script is no hash.
  EXPECT_EQ(script_src.find("'sha256-"), script_src.rfind("'sha256-"));
  EXPECT_TRUE(page->csp.starts_with("default-src 'self'; connect-src 'self' "));
}

// The extension decides first, whatever its case. The dot in "/dir.d/x" belongs to a directory, so
// it is no extension. Without a usable extension, leading whitespace before a doctype still means
// HTML, and bytes that match nothing give application/octet-stream.
TEST(AssetLookup, ContentTypeFromContentWhenTheExtensionTellsNothing) {
  EXPECT_EQ(platform::content_type_for("/x", "\x89PNG\r\n"), "image/png");
  EXPECT_EQ(platform::content_type_for("/x.unknown", "  <!doctype html>"), "text/html");
  EXPECT_EQ(platform::content_type_for("/dir.d/x", "{\"a\": 1}"), "application/json");
  EXPECT_EQ(platform::content_type_for("/x", "\x01\x02"), "application/octet-stream");
  EXPECT_EQ(platform::content_type_for("/a/B.CSS", ""), "text/css");
}

}  // namespace
}  // namespace zv::test
