#include "platform/asset_files.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/asset_lookup.hpp"

namespace zv::platform {
namespace {

// Accepts only an unsigned decimal filling all of `text`; empty text, a sign, trailing characters
// or overflow give none.
std::optional<uint64_t> number(std::string_view text) {
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string asset_media_type(const std::filesystem::path& path, std::string_view head) {
  static constexpr std::pair<std::string_view, std::string_view> kMedia[] = {
      {".avif", "image/avif"},     {".bmp", "image/bmp"},   {".tif", "image/tiff"},
      {".tiff", "image/tiff"},     {".webm", "video/webm"}, {".ogv", "video/ogg"},
      {".mov", "video/quicktime"}, {".m4v", "video/mp4"},   {".mkv", "video/x-matroska"},
      {".ogg", "audio/ogg"},       {".oga", "audio/ogg"},   {".opus", "audio/ogg"},
      {".m4a", "audio/mp4"},       {".aac", "audio/aac"},   {".flac", "audio/flac"},
  };
  // extension() keeps the dot, and lowering it lets ".MKV" match.
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [known, type] : kMedia)
    if (ext == known) return std::string(type);
  // content_type_for covers the web formats and sniffs PNG, JPEG, GIF, HTML and JSON from `head`.
  return content_type_for(path.string(), head);
}

Result<std::optional<ByteRange>> parse_byte_range(std::string_view header, uint64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  // The unit match is case-sensitive, so "Bytes=0-1" is served as the whole file.
  if (!header.starts_with(kUnit) || header.find(',') != std::string_view::npos)
    return std::optional<ByteRange>();
  std::string_view spec = header.substr(kUnit.size());
  size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return std::optional<ByteRange>();
  auto first = number(spec.substr(0, dash));
  auto last = number(spec.substr(dash + 1));
  ByteRange range;
  if (!first) {
    // "bytes=-N": the last N bytes.
    if (!last || *last == 0 || size == 0) return fail("range not satisfiable");
    range.first = size - std::min(*last, size);
    range.last = size - 1;
    return std::optional(range);
  }
  // This also rejects every range on an empty file.
  if (*first >= size) return fail("range not satisfiable");
  // A non-numeric end such as "bytes=5-x" drops the range rather than failing.
  if (dash + 1 < spec.size() && !last) return std::optional<ByteRange>();
  if (last && *last < *first) return std::optional<ByteRange>();
  range.first = *first;
  // Example, size 1000: "bytes=500-" and "bytes=500-2000" both give 500..999.
  range.last = last ? std::min(*last, size - 1) : size - 1;
  return std::optional(range);
}

}  // namespace zv::platform
