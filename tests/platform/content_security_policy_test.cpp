/*
 * Pins the full security policy text of the fixture index page, so any change to a source list
 * shows up as a test failure. The script-src list must end with a hash of the page's one inline
 * script. sha256_source builds that hash in the form a policy source takes. Beyond the exact text,
 * the test also checks that the policy allows no wss: source and that connect-src names nothing
 * with "asset" in it.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "platform/asset_lookup.hpp"

namespace zv::platform {
const AssetTable& fixture_assets();
}  // namespace zv::platform

namespace zv::test {
namespace {

// Returns "'sha256-<base64 of the digest>'", the form a policy source takes. The 32-byte digest
// encodes to 44 characters, which fit the 64-byte buffer.
std::string sha256_source(const std::string& script) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), digest);
  char b64[64] = {};
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64), digest, sizeof digest);
  return std::string("'sha256-") + b64 + "'";
}

TEST(ContentSecurityPolicy, TheWholeTextOfAPage) {
  auto page = platform::serve_asset(platform::fixture_assets(), "/index.html");
  ASSERT_TRUE(page);
  std::string hash = sha256_source("document.documentElement.dataset.theme = \"dark\";");
  EXPECT_EQ(page->csp,
            "default-src 'self'; "
            "connect-src 'self' http://127.0.0.1:* http://localhost:* ws://127.0.0.1:* "
            "ws://localhost:* https://*; "
            "img-src 'self' data: blob: http: https: asset: http://asset.localhost "
            "https://asset.localhost; "
            "media-src 'self' blob: http://127.0.0.1:* http://localhost:* asset: "
            "http://asset.localhost https://asset.localhost; "
            "style-src 'self' 'unsafe-inline' https://*.jsdelivr.net; "
            "font-src 'self' data: https://*.jsdelivr.net; "
            "script-src 'self' 'unsafe-inline' 'unsafe-eval' https://cdn.jsdelivr.net "
            "https://fastly.jsdelivr.net " +
                hash +
                "; "
                "frame-src 'self' https://*.zelmorvin.com");
  // WebSockets only to the local backend, and nothing that lets a fetch read asset:// files.
  EXPECT_EQ(page->csp.find("wss:"), std::string::npos);
  // Takes the text from "connect-src" up to the next ';', so "asset" found in img-src or media-src
  // does not count.
  std::string connect = page->csp.substr(page->csp.find("connect-src"));
  EXPECT_EQ(connect.substr(0, connect.find(';')).find("asset"), std::string::npos);
}

}  // namespace
}  // namespace zv::test
