#pragma once
// The asset:// scheme's answers, apart from WebKit: the media type of a file and the byte range a
// request asks for.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "platform/asset_path.hpp"

namespace zv::platform {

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
