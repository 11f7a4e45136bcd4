#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace zv::data {

// Resolves an untrusted relative path below `base`: absolute paths and ".." components are
// refused, and so is any path whose symbolic links lead out of `base`. Answers the target with
// its links resolved.
Result<std::filesystem::path> path_inside(const std::filesystem::path& base,
                                          std::string_view relative);

// Whether `path` names something below `base`, judged on the names alone (no links followed).
bool lies_below(const std::filesystem::path& path, const std::filesystem::path& base);

// Components as a path's own reading gives them: a trailing "/" or a "." in between changes
// nothing, links are not resolved.
std::vector<std::string> path_components(const std::filesystem::path& p);

// Whether two paths name the same place by their components.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace zv::data
