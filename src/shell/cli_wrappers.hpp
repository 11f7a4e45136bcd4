#pragma once
// Command-line wrappers in <root>/bin for the backend, the record of them in <root>/cli.json, and
// the block in the user's shell profiles that puts the folder on PATH.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "shell/cli_locks.hpp"
#include "shell/profile_record.hpp"
#include "shell/staged_wrappers.hpp"

namespace zv::shell {

namespace fs = std::filesystem;

struct CliConfig {
  std::vector<std::string> commands;
  bool add_to_path = false;
  std::string bin_dir;
  std::string installed_at;
  // What an earlier version recorded here of what it wrote into the profiles besides its block
  // (now kept per home).
  ProfileRecord profiles;
};

// A registered command that a new terminal runs from another folder: the file it runs, and the
// data root whose wrapper folder that is (none: no data root's).
struct CommandElsewhere {
  std::string command;
  std::string path;
  std::optional<std::string> root;
};

struct CliStatus {
  std::vector<std::string> registered_commands;
  bool in_path = false;
  std::string bin_dir;
  std::vector<CommandElsewhere> runs_elsewhere;
};
void to_json(Json& j, const CliStatus& s);

// The record in cli.json; none when it is missing or cannot be read.
std::optional<CliConfig> read_cli_config();
Result<fs::path> cli_backend_exe_path();
// The wrapper folder of the data root `root`, as cli.json records it.
fs::path cli_bin_dir(const fs::path& root);

// What a registration or an unregistration did, for an answer that names it.
struct CliDone {
  std::string answer;    // the command's own answer
  std::string profiles;  // each profile it changed, and how ("" when none)
  bool found = true;     // an unregistration found a registration to take back
  // The blocks it took away that named a folder gone from a root with no record, named ("" when
  // none).
  std::string left_behind;
  // The home's record of the profiles could not be read and was left as it was, said ("" when
  // it was read).
  std::string record_note;
  // The names a registration made again passed over, as files of the user's take them ("" when
  // none).
  std::string kept;
};

// A note for an answer's end, in parentheses ("" for none).
std::string in_parens(const std::string& note);

// `moved_from`: the data roots moves of this root's just left (a move, and one that ended part
// way that it settled first); a move into this root that is not settled yet left one too. The
// blocks that name their wrapper folders are this root's, as the moves' own records say, and are
// replaced (or taken away).
// `taken`: what becomes of a name a file of the user's takes in the wrapper folder.
Result<CliDone> make_registration(const std::vector<std::string>& commands, bool add_to_path,
                                  const std::vector<fs::path>& moved_from = {},
                                  TakenNames taken = TakenNames::Refused);
Result<std::string> register_cli(const std::vector<std::string>& commands, bool add_to_path);
// The registration as the disk shows it (cli.json, or when that is gone or cut short, the
// wrappers of ours in <root>/bin and the root's blocks in the profiles), and for each of its
// commands a new terminal runs from another folder, which file it runs (new_terminal.hpp).
CliStatus get_cli_status();
// Takes back the registration as the disk shows it; with none there, `found` is false and
// nothing changed.
Result<CliDone> take_back_registration(const std::vector<fs::path>& moved_from = {});
Result<std::string> unregister_cli();

// Whether the blocks naming the wrapper folder `bin` may be the data root `root`'s: its own
// folder under any spelling, or the folder of a place the root left that no live data root
// holds now. A root that is there with a registration of its own (that folder, with its
// cli.json or a wrapper of ours in it: a copy of a data root holds one of each) keeps its
// blocks; a folder that is gone puts nothing on PATH, whatever record is left beside it; a
// relative path names no place, and one that cannot be looked at may be another root's.
bool may_be_this_roots_folder(const fs::path& bin, const fs::path& root);

// Records `config` in cli.json where no record can be read, so that the folder it names stays
// known to the commands after it.
Status record_registration(const CliConfig& config);

}  // namespace zv::shell
