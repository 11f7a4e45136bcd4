#pragma once
// The one judge of the program's places, by identity. Every data root the program knows is
// walked (walked_path.hpp) and remembered by the device and inode of its folder and of each
// folder above it. A walked place is then compared, folder by folder up to "/", with those:
// where one of its folders is a root, the names from that root down are judged with the
// inventory of owned places (owned_places.hpp), so no other spelling of a place (a link, "..",
// a bind mount, a case the file system ignores) and no place that is not there yet gets past.
// A folder that is, or holds, a root is what a clean-up keeps.

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "data/walked_path.hpp"

namespace zv::data {

// A file or folder by identity.
struct FolderIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FolderIdentity&) const = default;
};
std::optional<FolderIdentity> identity_of(int fd);

// What a walked place is to the known data roots.
enum class OwnedReach {
  None,        // the user's: none of the program's places
  KnownRoot,   // a data root the program knows, itself
  OwnedPlace,  // a place the program keeps in one (or a folder whose name there is unknown)
};

// The known data roots, walked once: taken for one judgment, or once for a whole removal that
// asks about every folder it meets.
class KnownRootLineage {
 public:
  static KnownRootLineage take();

  // What `walked` names: a root itself (when it is one of several, that wins), or a place the
  // program keeps in one: the folder of all workspaces, a workspace folder that a file there
  // would make, a file of the program's (named in any case). A file's name that is a folder is
  // judged as that folder.
  OwnedReach reach(const WalkedPath& walked) const;

  // Refuses, naming the root as it is known, when `entry` (taken without following a link) is
  // a folder that is a known root ("是数据目录 …，已保留") or holds one ("含有数据目录 …，已保留").
  Status refuse_removing(const struct stat& entry) const;

 private:
  struct Root {
    std::filesystem::path named;       // as the program knows it
    std::vector<FolderIdentity> up;    // its deepest folder that is there, then each above
    std::vector<std::string> missing;  // the names below up[0] not there yet
  };
  // The folder `folder` (reached at the path `real`) with the names `below` it.
  OwnedReach reach_of(int folder, const std::filesystem::path& real,
                      const std::vector<std::string>& below) const;
  std::vector<Root> roots_;
};

// Whether `walked` is a known data root or reaches a place the program keeps in one.
bool reaches_owned_place(const WalkedPath& walked);

// Whether the place `walked` names is the open folder `folder` or lies below it, judged by the
// identity of the walked folder and of each folder above it.
bool lies_in_folder(const WalkedPath& walked, int folder);

}  // namespace zv::data
