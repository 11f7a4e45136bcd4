#pragma once
// What the asset:// scheme answers for one request, apart from WebKit: the file's status,
// media type, range and a stream of its bytes.

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/asset_files.hpp"

namespace zv::platform {

struct AssetAnswer {
  int status = 200;
  std::string error;  // set: the request fails
  std::string content_type;
  uint64_t total = 0;
  std::optional<ByteRange> range;
  GInputStream* stream = nullptr;  // owned
  uint64_t length = 0;
};

// Blocking file work: call it off the GTK thread. Only regular files are answered, and opening
// one never blocks (a FIFO put in a media file's place would hang the request).
AssetAnswer answer_for(const std::string& url_path, const std::string& range_header,
                       const std::vector<std::string>& scope);

}  // namespace zv::platform
