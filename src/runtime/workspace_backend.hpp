#pragma once
// Whether a backend works in a workspace, for what must not replace the workspace's files under
// a running backend.

#include <filesystem>
#include <string>

#include "core/result.hpp"

namespace zv::runtime {

// Refuses, naming them, while backends of the data root in use work in the folder `dir` of
// workspace `id`: its recorded service that still runs, and any backend process of the root
// whose working folder is `dir` or below it (a backend runs in its workspace's folder),
// whether or not it answers on its port.
Status refuse_while_workspace_backend_runs(const std::string& id, const std::filesystem::path& dir);

}  // namespace zv::runtime
