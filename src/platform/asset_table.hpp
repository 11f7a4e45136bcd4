#pragma once
// The front end compiled into the program: a table from path to Brotli-compressed bytes, built
// by the embed_assets tool. Static data only, so a lookup needs no allocation.

#include <span>
#include <string_view>

namespace zv::platform {

struct EmbeddedAsset {
  std::string_view path;    // "/index.html", "/assets/index.js", ...
  std::string_view brotli;  // the file's bytes as one Brotli stream (shared by identical files)
  std::string_view csp;     // completed content security policy of an HTML page, else empty
};

struct AssetTable {
  std::span<const EmbeddedAsset> entries;  // sorted by path
};

// The front end of this build (web/dist, or the placeholder page while it is not built).
const AssetTable& web_assets();

}  // namespace zv::platform
