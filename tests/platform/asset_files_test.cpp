/*
 * Checks asset_file_path, which decodes the path of an asset URL into an absolute file path and
 * accepts it only inside the glob scope patterns it is given. Also checks glob_match,
 * parse_byte_range and asset_media_type. page_url_path produces exactly what the page sends, so
 * the decoding round trip can be checked on awkward file names.
 */
#include "platform/asset_files.hpp"

#include <gtest/gtest.h>

#include "platform/glob_match.hpp"

namespace zv::test {
namespace {

using platform::asset_file_path;
using platform::ByteRange;
using platform::parse_byte_range;

// A scope of "**" that admits every path, so these tests exercise URL decoding rather than scope
// checks.
const std::vector<std::string> kAll = {"**"};

// What the page's getAssetUrl puts after "asset://localhost": "/" + encodeURIComponent(path).
std::string page_url_path(const std::string& path) {
  // Keeps letters, digits and the marks -_.!~*'() and writes each other byte as %XX in uppercase
  // hex. Multibyte UTF-8 characters are therefore escaped byte by byte, and '/' (0x2F) becomes
  // "%2F": c >> 4 picks '2' and c & 15 picks 'F'.
  std::string out = "/";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::string_view("-_.!~*'()").find(c) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

TEST(AssetFiles, PageUrlsNameTheirFiles) {
  // The paths include spaces and parentheses, non-ASCII names, dot directories, and '#', '?' and
  // '%'. The '%' in "%25" is itself encoded as "%2525", so it must decode back to "%25" rather
  // than be taken as a query, a fragment or a second escape.
  for (const std::string path :
       {"/home/user/Pictures/holiday photo (1).png", "/home/user/图片/头像 ✓.jpg",
        "/home/user/.zelmorvin/workspaces/default/data/avatar.webp", "/tmp/#hash?query%25.mp4",
        "/home/user/.hidden/.file"}) {
    auto file = asset_file_path(page_url_path(path), kAll);
    ASSERT_TRUE(file) << path << ": " << file.error();
    EXPECT_EQ(file->string(), path);
  }
  // Only the encoded form names a file: "asset://localhost/home/a.png" has the relative path
  // "home/a.png".
  EXPECT_FALSE(asset_file_path("/home/user/a.png", kAll));
  // A query or fragment of the URL is no part of the path.
  EXPECT_EQ(asset_file_path("/%2Ftmp%2Fa.png?v=2#x", kAll).value().string(), "/tmp/a.png");
  // Dot segments are resolved before the scope is asked.
  EXPECT_EQ(asset_file_path("/%2Fhome%2Fu%2F..%2F.%2Fv%2Fb.png", kAll).value().string(),
            "/home/v/b.png");
}

TEST(AssetFiles, RefusedUrls) {
  // Each URL is refused: a path that decodes to a relative one, an encoded NUL byte, a non-hex
  // escape, an escape cut short, an empty string, and a bare slash.
  for (const char* url : {"/relative%2Fpath.png", "/%2Ftmp%2Fa%00.png", "/%2Ftmp%2Fbad%zz.png",
                          "/%2Ftmp%2Ftrunc%2", "", "/"}) {
    EXPECT_FALSE(asset_file_path(url, kAll)) << url;
  }
  // A narrower scope than "**" keeps other folders out, ".." cannot leave it.
  std::vector<std::string> pictures = {"/home/user/Pictures/**"};
  EXPECT_TRUE(asset_file_path(page_url_path("/home/user/Pictures/a/b.png"), pictures));
  // The ".." is resolved first, giving /home/user/.ssh/id_ed25519, which lies outside the Pictures
  // pattern.
  EXPECT_FALSE(asset_file_path(page_url_path("/home/user/Pictures/../.ssh/id_ed25519"), pictures));
  EXPECT_FALSE(asset_file_path(page_url_path("/etc/passwd"), pictures));
  // An empty pattern list admits no path at all.
  EXPECT_FALSE(asset_file_path(page_url_path("/etc/passwd"), {}));
}

// These cases show that '*' and '?' never cross a '/', that "**" does cross one, and that "**"
// even matches empty text.
TEST(AssetFiles, GlobPatterns) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"**", "/home/u/.zelmorvin/x.png", true},
      {"**", "", true},
      {"main", "main", true},
      {"main", "main2", false},
      {"org-*", "org-editor-popup", true},
      {"*", "a/b", false},
      {"/home/*/x", "/home/u/x", true},
      {"/home/?/x", "/home/u/x", true},
      {"/home/**/x", "/home/a/b/x", true},
      {"/home/**/x", "/home/a/b/y", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::glob_match(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

// parse_byte_range returns two layers. A false outer result means the range cannot be satisfied.
// An empty inner optional means the header is ignored and the whole file is served.
TEST(AssetFiles, ByteRanges) {
  struct Case {
    const char* header;
    uint64_t size;
    std::optional<std::pair<uint64_t, uint64_t>> range;  // none: the whole file
  } cases[] = {
      {"", 1000, std::nullopt},
      {"bytes=0-", 1000, std::pair(0u, 999u)},
      {"bytes=100-199", 1000, std::pair(100u, 199u)},
      {"bytes=900-5000", 1000, std::pair(900u, 999u)},
      {"bytes=-100", 1000, std::pair(900u, 999u)},
      {"bytes=-5000", 1000, std::pair(0u, 999u)},
      {"bytes=0-1,5-6", 1000, std::nullopt},
      {"items=0-1", 1000, std::nullopt},
      {"bytes=5-2", 1000, std::nullopt},
  };
  for (const auto& c : cases) {
    // (*parsed) is the inner optional; its first and last are inclusive byte offsets.
    auto parsed = parse_byte_range(c.header, c.size);
    ASSERT_TRUE(parsed) << c.header;
    ASSERT_EQ(parsed->has_value(), c.range.has_value()) << c.header;
    if (c.range) {
      // For example, "bytes=900-5000" is clamped to the last byte, giving 900..999. "-100" means
      // the final 100 bytes, also 900..999. "-5000" is larger than the file, so it gives 0..999.
      EXPECT_EQ(std::pair((*parsed)->first, (*parsed)->last), *c.range) << c.header;
    }
  }
  // Unsatisfiable cases: a start equal to the size, a zero-length suffix, and any range on an
  // empty file.
  EXPECT_FALSE(parse_byte_range("bytes=1000-", 1000));
  EXPECT_FALSE(parse_byte_range("bytes=-0", 1000));
  EXPECT_FALSE(parse_byte_range("bytes=0-", 0));
}

// The extension is matched regardless of case ("WEBM"). When there is no extension, the leading
// content bytes decide the type.
TEST(AssetFiles, MediaTypes) {
  EXPECT_EQ(platform::asset_media_type("/a/clip.WEBM", ""), "video/webm");
  EXPECT_EQ(platform::asset_media_type("/a/voice.m4a", ""), "audio/mp4");
  EXPECT_EQ(platform::asset_media_type("/a/photo.jpeg", ""), "image/jpeg");
  EXPECT_EQ(platform::asset_media_type("/a/no-extension", "\x89PNG\r\n\x1a\n"), "image/png");
}

}  // namespace
}  // namespace zv::test
