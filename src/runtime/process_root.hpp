#pragma once
// Which data root a backend process works on, so that sweeps and stops touch only the backends
// of the root in use and leave those of the user's other roots alone.

#include <cstdint>
#include <filesystem>

namespace zv::runtime {

// The root the process names in ZELMORVIN_ROOT (the service start always sets it; a relative
// one counts from the process's working folder); without it, the root its working folder lies
// in (a backend runs in its workspace folder), else the root the application would use with the
// process's home folder. A process whose environment cannot be read works on no known root.
bool process_uses_root(uint32_t pid, const std::filesystem::path& root);

}  // namespace zv::runtime
