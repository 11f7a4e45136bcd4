/*
 * Finds and serves the front end's embedded assets. A request path is percent-decoded and tried as
 * several candidates against the sorted table; the hit's Brotli stream is decompressed whole, and
 * its media type comes from the extension or the first bytes.
 */
#include "platform/asset_lookup.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/percent_decoding.hpp"

namespace zv::platform {
namespace {

// A binary search: the entries must be sorted by path in string_view order, or present paths are
// missed.
const EmbeddedAsset* find_exact(const AssetTable& table, std::string_view path) {
  auto it = std::lower_bound(table.entries.begin(), table.entries.end(), path,
                             [](const EmbeddedAsset& e, std::string_view p) { return e.path < p; });
  return it != table.entries.end() && it->path == path ? &*it : nullptr;
}

// Decodes into memory 64 KiB at a time.
std::optional<std::string> decompress(std::string_view stream) {
  auto* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  std::string out;
  const uint8_t* next_in = reinterpret_cast<const uint8_t*>(stream.data());
  size_t avail_in = stream.size();
  BrotliDecoderResult result;
  do {
    std::array<uint8_t, 65536> buffer;
    uint8_t* next_out = buffer.data();
    size_t avail_out = buffer.size();
    result =
        BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<char*>(buffer.data()), buffer.size() - avail_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

}  // namespace

const EmbeddedAsset* find_asset(const AssetTable& table, std::string_view request_path) {
  // Only one trailing slash is removed, before decoding, so an encoded "%2F" at the end remains.
  if (!request_path.empty() && request_path.back() == '/') request_path.remove_suffix(1);
  std::string path = percent_decode_lenient(request_path);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    // One leading slash is dropped because each candidate gets exactly one back when looked up.
    path.erase(0, 1);
  }
  for (const std::string& candidate :
       {path, path + ".html", path + "/index.html", std::string("index.html")}) {
    if (const EmbeddedAsset* hit = find_exact(table, "/" + candidate)) return hit;
  }
  return nullptr;
}

// Each call decompresses afresh into its own ServedAsset; a stream that will not decode is
// answered as not found.
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view request_path) {
  const EmbeddedAsset* entry = find_asset(table, request_path);
  if (!entry) return std::nullopt;
  auto bytes = decompress(entry->brotli);
  if (!bytes) return std::nullopt;
  ServedAsset served;
  served.path = entry->path;
  served.content_type = content_type_for(entry->path, *bytes);
  served.bytes = std::move(*bytes);
  served.csp = entry->csp;
  return served;
}

std::string content_type_for(std::string_view path, std::string_view bytes) {
  static constexpr std::pair<std::string_view, std::string_view> kByExtension[] = {
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
      {".ico", "image/vnd.microsoft.icon"},
      {".webp", "image/webp"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
      {".map", "application/json"},
      {".mp3", "audio/mpeg"},
      {".mp4", "video/mp4"},
      {".wav", "audio/wav"},
  };
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // Only a dot after the last slash starts an extension, so "a.b/c" has none and falls to
  // sniffing.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string ext(path.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [known, type] : kByExtension)
      if (ext == known) return std::string(type);
  }
  if (bytes.starts_with("\x89PNG")) return "image/png";
  if (bytes.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (bytes.starts_with("GIF8")) return "image/gif";
  // Leading whitespace is skipped; bytes made only of whitespace leave an empty head and end as
  // octet-stream.
  size_t start = std::min(bytes.find_first_not_of(" \t\r\n"), bytes.size());
  std::string_view head = bytes.substr(start, 15);
  if (head.starts_with("<!") || head.starts_with("<html") || head.starts_with("<HTML"))
    return "text/html";
  // Example: "  [1,2]" is typed as JSON, and "<svg" without an extension is not recognised.
  if (head.starts_with("{") || head.starts_with("[")) return "application/json";
  return "application/octet-stream";
}

}  // namespace zv::platform
