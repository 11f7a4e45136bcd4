#pragma once
// The wrappers in a data root's wrapper folder, told by what they are: a file is a wrapper of
// ours only when its whole content is what the program writes, so it is found again where no
// record of it is left (a cli.json deleted or cut short), and a file of the user's under a
// command's name (a script of their own, a copy of a wrapper they edited) is never taken for one.
// The mark on a wrapper's second line carries a checksum of the other two, so an edited copy
// does not pass for one written for another program; a wrapper an earlier version wrote, without
// it, is still ours only when it is exactly what that version wrote for the root judging it (its
// program that root's interpreter or the shipped server): without a checksum, any other program
// in it may be the user's own.

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "data/remover.hpp"

namespace zv::shell {

// Whether `name` keeps to the rule of command names (ASCII letters, digits, "_" and "-"; an
// empty name does too, and names the folder itself).
bool valid_command_name(const std::string& name);

// The wrapper's three lines for the program `target` (its bytes as they are): the shipped server
// takes the backend's arguments itself, an interpreter runs the backend's module with them.
Result<std::string> wrapper_text(const std::filesystem::path& target);

// The data roots whose wrappers a folder holds as the program's: the root in use, and the roots
// its registration came from (those moves of its left, the one whose folder its record names).
// An earlier version's wrapper is the program's only when it was written for one of them.
using WrapperRoots = std::vector<std::filesystem::path>;

// The program a wrapper of ours runs, when `text` is one whole: as this version wrote it, or
// exactly as an earlier one wrote it for one of `roots`; none for anything else.
std::optional<std::filesystem::path> wrapper_program(std::string_view text,
                                                     const WrapperRoots& roots);

// What the wrapper folder holds under a name: nothing, something that is no wrapper of ours (a
// link, a folder, a large file, a file its owner may not read, a file whose content the program
// did not write), or one of ours as it was read, with the program it runs.
struct WrapperFile {
  enum class Found { Missing, NotOurs, Ours } found = Found::Missing;
  struct stat st {};
  std::filesystem::path program;  // of one of ours
};

// The entry `name` of the open wrapper folder `bin_fd`, judged by what was read through it; one
// that cannot be looked at may be ours, and is an error.
Result<WrapperFile> look_at_wrapper(int bin_fd, const std::string& name, const WrapperRoots& roots);

struct OurWrapper {
  std::string name;
  struct stat st {};
  std::filesystem::path program;
  // Whether its program is there: a wrapper whose program is gone (its root was copied and the
  // first one deleted) runs nothing.
  bool runs() const;
};
// Every wrapper of ours in the open wrapper folder `bin_fd`, by name, whatever a record says:
// an entry that is not one, or that cannot be looked at, is passed over.
Result<std::vector<OurWrapper>> our_wrappers(int bin_fd, const WrapperRoots& roots);

// The wrappers of ours in the wrapper folder `bin_dir` (a link in its place is none), by name;
// none where it cannot be read.
std::vector<OurWrapper> our_wrappers_in(const std::filesystem::path& bin_dir,
                                        const WrapperRoots& roots);
std::vector<std::string> our_wrapper_names(const std::filesystem::path& bin_dir,
                                           const WrapperRoots& roots);

// The refusal of a command whose name a file of the user's takes in the wrapper folder.
std::string name_taken_text(const std::string& name, const std::filesystem::path& file);

// A judge for the remover that lets only the entry of status `st` go.
data::EntryJudge only_this_entry(const struct stat& st);

// " (已删除: …)" and " (已保留: …)" for what a removal took away and left, each when there is any.
std::string removed_and_kept(const std::vector<std::string>& removed,
                             const std::vector<std::string>& kept);

}  // namespace zv::shell
