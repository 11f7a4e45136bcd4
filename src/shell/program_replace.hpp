#pragma once
// Replacing the running program with a verified update, and starting it again.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace zv::shell {

// The running program's file, resolved once (call early: after an update the link
// /proc/self/exe names the replaced file).
const std::filesystem::path& running_program_path();

// Refuses, with a message pointing to the package manager, a program that this user cannot
// replace or that belongs to the system's package tree.
Status check_program_replaceable(const std::filesystem::path& program);

// Writes `package` beside `program` and renames it over the program, keeping its permissions:
// the old or the new program is in place at every moment.
Status replace_program(const std::filesystem::path& program, std::string_view package);

// Replaces this process with `program` run with `args` (args[0] included). Returns only when the
// exec failed.
Status exec_program(const std::filesystem::path& program, const std::vector<std::string>& args);

}  // namespace zv::shell
