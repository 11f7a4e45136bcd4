#pragma once
// Semantic versions (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]) and their precedence.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::shell {

struct SemVer {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers; empty for a release
};

// The version without its one leading "v" or "V" ("v1.2.3" is "1.2.3").
std::string_view without_leading_v(std::string_view text);

// A leading "v" is accepted (release tags are often written "v1.2.3"); build metadata is
// ignored. None for anything else than a semantic version.
std::optional<SemVer> parse_semver(std::string_view text);

// <0, 0 or >0 as `a` precedes, equals or follows `b` (pre-releases precede their release).
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace zv::shell
