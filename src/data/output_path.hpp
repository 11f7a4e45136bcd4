#pragma once
// Paths from outside (the page, ZELMORVIN_ROOT, root_config.json) that name where the program
// writes: a data root, or the file or folder of an export. Both are judged on the place the
// descriptor walk (walked_path.hpp) reaches, before anything is written there.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "data/walked_path.hpp"

namespace zv::data {

// A data root: an absolute path without control characters that leads neither into the kernel's
// trees (/proc, /sys, /dev) nor through a link whose target depends on the process
// (/proc/self/cwd), and names a folder (or nothing yet) that is neither a system folder, the home
// folder `home` nor one of its ancestors: a reset deletes bin, logs, data and the other fixed
// names inside the root. Answers the path as given.
Result<std::filesystem::path> checked_data_root(std::string_view text,
                                                const std::optional<std::filesystem::path>& home);
Result<std::filesystem::path> checked_data_root(std::string_view text);

// A new data root chosen by the user (already a checked data root) may not be a place that the
// program keeps in a data root it knows (inside a workspace, in place of root_config.json, …);
// a known root itself is fine.
Status refuse_owned_place_as_root(const std::filesystem::path& root);

// A file or folder the page names for an export (`argument` names it in errors), or the file an
// export is about to write, walked once (walked_path.hpp; `kind` and `last_link` as there) and
// judged by what the walk reached: the same rules as a data root but for the home and shared
// folders, and it may neither be a data root the program knows nor be or lie below a place the
// program keeps in one (owned_identity.hpp), whether that exists yet or not, nor lie in a move's
// staging folder. A relative path would be resolved against the program's working folder, which
// the user never chose: it is refused too. The walk answered is what the export is written
// through (destination.hpp).
Result<WalkedPath> walked_output_path(const std::string& text, std::string_view argument,
                                      PathKind kind, Links last_link = Links::Follow);

}  // namespace zv::data
