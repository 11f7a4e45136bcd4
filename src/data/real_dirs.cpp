/*
 * Walks the folders below a base one name at a time with lstat, making missing ones when asked,
 * and refuses any that is a link or not a folder; the data-root variant does this while holding
 * the writer's root lease.
 */
#include "data/real_dirs.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/file_io.hpp"

namespace zv::data {

Result<fs::path> real_dir_below(const fs::path& base, const fs::path& relative,
                                MissingDirs missing) {
  fs::path full = base / relative;
  ZV_CHECK(check_path_text(full));
  if (missing == MissingDirs::Create) ZV_CHECK(create_dirs(base));
  fs::path dir = base;
  for (const auto& part : relative) {
    if (part.empty() || part == ".") continue;
    if (part == "..") return fail("not a plain folder name: " + path_text(relative));
    dir /= part;
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0) {
      if (errno != ENOENT) return fail(os_error_text(errno));
      // With Allow, the first missing folder ends the check and the full path is still returned,
      // though it does not exist yet.
      if (missing == MissingDirs::Allow) break;  // nothing further down exists either
      // EEXIST is tolerated when another process made the folder after the failed lstat; the
      // second lstat then checks whatever is there now.
      if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return fail(os_error_text(errno));
      if (::lstat(dir.c_str(), &st) != 0) return fail(os_error_text(errno));
    }
    if (S_ISLNK(st.st_mode)) {
      return fail("refusing to write through a symbolic link: " + path_text(dir));
    }
    if (!S_ISDIR(st.st_mode)) return fail("not a folder: " + path_text(dir));
  }
  return full;
}

Result<RootDir> real_dir_under_root(const fs::path& relative, MissingDirs missing) {
  // The lease comes first, so the root read here cannot move while its folders are checked.
  ZV_TRY(lease, RootLease::for_writer());
  ZV_TRY(dir, real_dir_below(lease.root(), relative, missing));
  return RootDir(std::move(lease), std::move(dir));
}

}  // namespace zv::data
