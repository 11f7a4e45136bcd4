/*
 * Refuses to remove a folder that is, or holds, a known data root, asking KnownRootLineage about
 * the entry's status.
 */
#include "data/known_roots.hpp"

#include <fcntl.h>

#include "data/owned_identity.hpp"

namespace zv::data {

Status refuse_removing_a_known_root(const struct stat& entry) {
  // Only a folder can hold a root; a link's own status is never a folder.
  if (!S_ISDIR(entry.st_mode)) return {};
  return KnownRootLineage::take().refuse_removing(entry);
}

Status refuse_removing_a_known_root(int dir_fd, const char* name) {
  struct stat st;
  // An entry that cannot be examined, a missing one included, is not refused.
  if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
  return refuse_removing_a_known_root(st);
}

}  // namespace zv::data
