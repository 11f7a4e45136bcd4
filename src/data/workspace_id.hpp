#pragma once

#include <string>

#include "core/result.hpp"

namespace zv::data {

// Checks an id by the workspace id rules (after trimming white space) and answers the trimmed id,
// or the first rule's message that fails.
Result<std::string> validate_workspace_id(const std::string& id);

}  // namespace zv::data
