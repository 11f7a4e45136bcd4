#pragma once
// Serving of the embedded front end: a request path to the decompressed file.

#include <optional>
#include <string>
#include <string_view>

#include "platform/asset_table.hpp"

namespace zv::platform {

struct ServedAsset {
  std::string path;  // the table entry that answered
  std::string content_type;
  std::string bytes;
  std::string csp;  // set for HTML pages
};

// The entry for a request path; pages that are no file fall back to "/index.html".
const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view request_path);

// The entry decompressed, with its content type; none when nothing answers or the stored
// stream is damaged.
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path);

// Content type from the extension, and for an unknown extension from the first bytes.
std::string content_type_for(std::string_view path, std::string_view bytes);

}  // namespace zv::platform
