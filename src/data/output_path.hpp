#pragma once
// Paths from outside (the page, ZELMORVIN_ROOT, root_config.json) that name where the program
// writes: a data root, or the file or folder of an export. Both are judged on the place they
// resolve to, links followed one by one, before anything is written there.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace zv::data {

// A data root: an absolute path without control characters that leads neither into the kernel's
// trees (/proc, /sys, /dev) nor through a link whose target depends on the process
// (/proc/self/cwd), and names a folder (or nothing yet) that is neither a system folder, the home
// folder `home` nor one of its ancestors: a reset deletes bin, logs, data and the other fixed
// names inside the root. Answers the path as given.
Result<std::filesystem::path> checked_data_root(std::string_view text,
                                                const std::optional<std::filesystem::path>& home);
Result<std::filesystem::path> checked_data_root(std::string_view text);

// A file or folder the page names for an export (`argument` names it in errors): the same rules
// but for the home and shared folders, and it may not replace a file the program manages in the
// data root or the default root (a workspace's .env, state.json, the wrappers, the venv, ...). A
// relative path would be resolved against the program's working folder, which the user never
// chose: it is refused too. Answers the path as given.
Result<std::filesystem::path> checked_output_path(const std::string& text,
                                                  std::string_view argument);

}  // namespace zv::data
