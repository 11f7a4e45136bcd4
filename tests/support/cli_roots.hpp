#pragma once
// A test of the command-line registration across data roots: each root's venv holds an
// interpreter that says where it is and what it was given, so what a wrapper ran is seen from a
// new shell that reads the user's profile.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/subprocess.hpp"
#include "support/shipped_server.hpp"

namespace zv::test {

class CliRootsTest : public ShippedServerTest {
 protected:
  // A second data root beside the first, each with its interpreter.
  void add_other_root() {
    other_ = base_ / "other";
    for (const std::filesystem::path& root : {root_, other_}) make_python(root);
  }
  // What register_cli is asked.
  static Json registration(std::vector<std::string> names, bool add_to_path = true) {
    return {{"commands", names}, {"addToPath", add_to_path}};
  }
  static void make_python(const std::filesystem::path& root) {
    write_file(root / "venv/bin/python", "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\"\n");
    std::filesystem::permissions(root / "venv/bin/python", std::filesystem::perms::owner_all);
  }
  // What `zv serve` printed when the wrapper of `root` ran it.
  static std::string served_by(const std::filesystem::path& root) {
    return (root / "venv/bin/python").string() + "|-m|zelmorvin.main|serve|";
  }
  // What `zv serve` does in a new shell that reads the profile.
  std::string zv_in_a_new_shell() const {
    auto out = run_capture(
        {.argv = {"bash", "-c", "source ~/.bashrc; zv serve 2>/dev/null || echo not found"},
         .env = {{"HOME", home_.string()}}});
    return out ? out->out : out.error();
  }
  // The names of what `folder` holds.
  static std::set<std::string> names_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  static std::optional<std::string> text_of(const std::filesystem::path& file) {
    if (!std::filesystem::exists(std::filesystem::symlink_status(file))) return std::nullopt;
    return read_file(file);
  }

  std::filesystem::path other_;  // the second data root, once added
};

}  // namespace zv::test
