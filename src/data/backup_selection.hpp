#pragma once
// Which workspace files a native backup holds.

#include <string_view>

namespace zv::data {

struct BackupOptions {
  bool include_userdata = false;
  bool include_media = false;
};

// `relative` is the file's path below the workspace folder, "/" between components. The first
// rule group that matches decides: excluded trees, files always kept, files always left out,
// kept trees, then user data and media when asked for; anything else is left out.
bool is_backed_up(std::string_view relative, const BackupOptions& options);

// Whether the folder at `relative` can hold a file that `is_backed_up` keeps: the walk of an
// export enters no other folder (excluded trees, a venv, anything else left out).
bool may_hold_backed_up(std::string_view relative, const BackupOptions& options);

}  // namespace zv::data
