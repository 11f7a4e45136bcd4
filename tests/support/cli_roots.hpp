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
  void SetUp() override {
    ShippedServerTest::SetUp();
    // The user's shell, whose profile a new terminal reads (zv_in_a_new_shell's).
    shell_var_.emplace("SHELL", "/bin/bash");
  }
  void TearDown() override {
    shell_var_.reset();
    ShippedServerTest::TearDown();
  }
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
  // The mark an earlier version put alone on a wrapper's second line.
  static constexpr const char* kEarlierMark =
      "# Zelmorvin CLI wrapper - managed by Zelmorvin Desktop";
  // What an earlier version wrote for `program`: the mark alone, the program quoted, an
  // interpreter given the backend's module.
  static std::string earlier_wrapper(const std::filesystem::path& program) {
    const bool server = program.filename() == "zelmorvin-server";
    return "#!/bin/sh\n" + std::string(kEarlierMark) + "\nexec '" + program.string() + "'" +
           (server ? "" : " -m zelmorvin.main") + " \"$@\"\n";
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
  std::optional<EnvVar> shell_var_;
};

}  // namespace zv::test
