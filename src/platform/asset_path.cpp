/*
 * Maps an asset URL's path part to a local file: the query and fragment are cut, the leading slash
 * is dropped, and the rest is strictly percent-decoded. The result is normalized lexically and
 * admitted only if some scope pattern matches it.
 */
#include "platform/asset_path.hpp"

#include <algorithm>

#include "platform/glob_match.hpp"
#include "platform/percent_decoding.hpp"

namespace zv::platform {

Result<std::filesystem::path> asset_file_path(std::string_view url_path,
                                              const std::vector<std::string>& scope) {
  url_path = url_path.substr(0, url_path.find_first_of("?#"));
  // The URL's path is "/" followed by the encoded file path.
  if (url_path.starts_with("/")) url_path.remove_prefix(1);
  auto decoded = percent_decode_strict(url_path);
  if (!decoded) return fail("asset URL refused: malformed percent-encoding");
  std::string path = std::move(*decoded);
  if (path.find('\0') != std::string::npos || !path.starts_with("/"))
    return fail("asset URL refused: it names no absolute file path");
  // Patterns see the normalized form, so "/a/../etc/x" is matched as "/etc/x", and a ".." step
  // cannot carry a path past a pattern.
  std::string normal = std::filesystem::path(path).lexically_normal().string();
  bool admitted = std::any_of(scope.begin(), scope.end(), [&](const std::string& pattern) {
    return glob_match(pattern, normal);
  });
  if (!admitted) return fail("asset URL refused: " + normal + " is outside the asset scope");
  return std::filesystem::path(normal);
}

}  // namespace zv::platform
