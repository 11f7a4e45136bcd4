#pragma once

#include <string>

#include "core/result.hpp"

namespace zv::data {

// Saves text the page composed into the Downloads folder, else the Desktop, else
// `<root>/logs`. Only the last component of `filename` is used; an empty or dot name is
// refused. Answers the written file's full path.
Result<std::string> save_log_export(const std::string& filename, const std::string& content);

}  // namespace zv::data
