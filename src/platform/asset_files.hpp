#pragma once
// The asset:// scheme's rules, apart from WebKit: which local file a URL names
// ("asset://localhost/" + encodeURIComponent(path)), whether the configured scope admits it,
// its media type, and the byte range a media element asks for.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace zv::platform {

// The file of an asset URL's path part (as the URL writes it, still percent-encoded); refused
// when it is no absolute path or lies outside the scope's patterns.
Result<std::filesystem::path> asset_file_path(std::string_view url_path,
                                              const std::vector<std::string>& scope);

// Media type of a local file: images, audio and video by extension, else from its first bytes.
std::string asset_media_type(const std::filesystem::path& path, std::string_view head);

struct ByteRange {
  uint64_t first = 0;
  uint64_t last = 0;  // inclusive
};

// The single range of a "Range: bytes=..." header within a file of `size` bytes; none for the
// whole file (no header, several ranges, another unit); an error when it cannot be satisfied.
Result<std::optional<ByteRange>> parse_byte_range(std::string_view header, uint64_t size);

}  // namespace zv::platform
