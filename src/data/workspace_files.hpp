#pragma once
// Reading and writing text files of a workspace by a path relative to its folder.

#include <cstdint>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"

namespace zv::data {

// The answer holds the whole text, so a file past this is refused, naming the limit: any file
// the page can write through `workspace_write_file` (its arguments are bounded alike) reads back.
inline constexpr uint64_t kWorkspaceReadCap = kMaxJsonBytes;

// The workspace id must pass the id rules; the path must be relative, without "..", and stay
// inside the workspace folder (links inside it lead where they point). At the moment of use the
// path is opened below the workspace folder, each name without following a link.
Result<std::string> workspace_read_file(const std::string& workspace_id,
                                        const std::string& relative_path);
// Creates missing parent folders; the file is replaced whole (never left half written).
Status workspace_write_file(const std::string& workspace_id, const std::string& relative_path,
                            const std::string& content);

}  // namespace zv::data
