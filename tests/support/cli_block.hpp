#pragma once
// The PATH block a registration of a data root puts in a shell profile, spelled out.

#include <filesystem>
#include <string>

namespace zv::test {

// For `root` (a path without a single quote): its start marker line names the root.
inline std::string cli_block(const std::filesystem::path& root) {
  return "# >>> zelmorvin cli >>> '" + root.string() + "'\nexport PATH='" +
         (root / "bin").string() + ":'\"$PATH\"\n# <<< zelmorvin cli <<<\n";
}

}  // namespace zv::test
