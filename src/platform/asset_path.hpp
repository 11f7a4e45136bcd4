#pragma once
// Which local file an asset URL names ("asset://localhost/" + encodeURIComponent(path)) and
// whether the configured scope admits it. Shared by the asset:// scheme and the media source
// of the web process.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace zv::platform {

// The file of an asset URL's path part (as the URL writes it, still percent-encoded); refused
// when it is no absolute path or lies outside the scope's patterns.
Result<std::filesystem::path> asset_file_path(std::string_view url_path,
                                              const std::vector<std::string>& scope);

}  // namespace zv::platform
