#pragma once
// Saving a URL into the user's Downloads folder, never over an existing file.

#include <string>

#include "core/result.hpp"

namespace zv::bridge {

// The saved file's path as text. The name is reduced to its last path component (an empty
// or dot name is refused); a taken name becomes "stem (1).ext", "stem (2).ext", ... The body
// is written to disk as it arrives (1 GiB at most) and appears under its name only complete.
Result<std::string> download_file(const std::string& url, const std::string& filename);

}  // namespace zv::bridge
