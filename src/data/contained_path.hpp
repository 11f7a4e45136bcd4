#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace zv::data {

// An untrusted relative path below the folder `base`: absolute paths and ".." components are
// refused; the rest is walked (walked_path.hpp), links leading where they point, and a path that
// leaves `base` is refused. Answers the path relative to `base` that the walk reached, of real
// names ("" for `base` itself): an open below `base` takes it without following any link.
Result<std::string> resolve_below(const std::filesystem::path& base, std::string_view relative);

// Whether `path` names something below `base`, judged on the names alone (no links followed).
bool lies_below(const std::filesystem::path& path, const std::filesystem::path& base);

// Components as a path's own reading gives them: a trailing "/" or a "." in between changes
// nothing, links are not resolved.
std::vector<std::string> path_components(const std::filesystem::path& p);

// Whether two paths name the same place by their components.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace zv::data
