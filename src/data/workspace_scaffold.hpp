#pragma once

#include <filesystem>

#include "core/result.hpp"

namespace zv::data {

// Gives a workspace folder every missing piece of its skeleton (folders, `.env` header, identity
// and persona templates, endpoint file). Nothing that exists is overwritten; the first failure
// is returned and the steps done so far stay done.
Status ensure_workspace_scaffold(const std::filesystem::path& dir);

}  // namespace zv::data
