#pragma once
// The wrappers in a data root's wrapper folder, told by what they are: a wrapper of ours carries
// the program's mark on its second line, so it is found again where no record of it is left (a
// cli.json deleted or cut short), and a file of the user's under a command's name is never taken
// for one.

#include <sys/stat.h>

#include <filesystem>
#include <string>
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

// What the wrapper folder holds under a name: nothing, something that is no wrapper of ours (a
// link, a folder, a large file, a file without the mark), or one of ours as it was read.
struct WrapperFile {
  enum class Found { Missing, NotOurs, Ours } found = Found::Missing;
  struct stat st {};
};

// The entry `name` of the open wrapper folder `bin_fd`, judged by what was read through it; one
// that cannot be looked at may be ours, and is an error.
Result<WrapperFile> look_at_wrapper(int bin_fd, const std::string& name);

struct OurWrapper {
  std::string name;
  struct stat st {};
};
// Every wrapper of ours in the open wrapper folder `bin_fd`, by name, whatever a record says:
// an entry that is not one, or that cannot be looked at, is passed over.
Result<std::vector<OurWrapper>> our_wrappers(int bin_fd);

// The names of the wrappers of ours in the wrapper folder `bin_dir` (a link in its place is none),
// by name; none where it cannot be read.
std::vector<std::string> our_wrapper_names(const std::filesystem::path& bin_dir);

// A judge for the remover that lets only the entry of status `st` go.
data::EntryJudge only_this_entry(const struct stat& st);

// " (已删除: …)" and " (已保留: …)" for what a removal took away and left, each when there is any.
std::string removed_and_kept(const std::vector<std::string>& removed,
                             const std::vector<std::string>& kept);

}  // namespace zv::shell
