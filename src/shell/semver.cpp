/*
 * Parses semantic version text into three numeric fields and a list of pre-release identifiers,
 * and orders two versions by precedence. Parsing drops one leading "v" or "V", checks and discards
 * build metadata after "+", then splits the pre-release after the first "-" and the core on dots.
 * Comparison orders the numeric fields, then puts a release after its pre-releases, then compares
 * identifiers one by one.
 */
#include "shell/semver.hpp"

#include <algorithm>
#include <charconv>

namespace zv::shell {
namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric field: digits, no leading zero (except "0" itself).
std::optional<unsigned long long> numeric(std::string_view s) {
  // "007" is refused, "0" accepted; `from_chars` refuses a value too large for unsigned long long.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  unsigned long long value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Empty parts are kept ("1..2" gives "1", "", "2"), so callers refuse them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? s.npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

bool identifier_chars(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

}  // namespace

std::string_view without_leading_v(std::string_view text) {
  if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.remove_prefix(1);
  return text;
}

std::optional<SemVer> parse_semver(std::string_view text) {
  text = without_leading_v(text);
  // The build is cut first, so a "-" inside it ("1.0.0+b-1") is never read as a pre-release.
  if (size_t plus = text.find('+'); plus != std::string_view::npos) {
    for (auto part : split(text.substr(plus + 1), '.'))
      if (!identifier_chars(part)) return std::nullopt;
    text = text.substr(0, plus);
  }
  std::string_view core = text;
  SemVer version;
  // Identifiers may hold "-": "1.0.0-rc-1" has the one identifier "rc-1".
  if (size_t dash = text.find('-'); dash != std::string_view::npos) {
    core = text.substr(0, dash);
    for (auto part : split(text.substr(dash + 1), '.')) {
      // A numeric identifier with a leading zero, like "01", makes the version invalid.
      if (!identifier_chars(part) || (all_digits(part) && !numeric(part))) return std::nullopt;
      version.prerelease.emplace_back(part);
    }
  }
  auto fields = split(core, '.');
  if (fields.size() != 3) return std::nullopt;
  auto major = numeric(fields[0]), minor = numeric(fields[1]), patch = numeric(fields[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

int compare_semver(const SemVer& a, const SemVer& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}})
    if (x != y) return x < y ? -1 : 1;
  if (a.prerelease.empty() || b.prerelease.empty())
    return a.prerelease.empty() == b.prerelease.empty() ? 0 : (a.prerelease.empty() ? 1 : -1);
  size_t n = std::min(a.prerelease.size(), b.prerelease.size());
  for (size_t i = 0; i < n; ++i) {
    const std::string& x = a.prerelease[i];
    const std::string& y = b.prerelease[i];
    if (x == y) continue;
    bool xn = all_digits(x), yn = all_digits(y);
    if (xn && yn) {
      // Digit strings compare by length, then text, which is exact without leading zeros: "10"
      // follows "9".
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      return x < y ? -1 : 1;
    }
    if (xn != yn) return xn ? -1 : 1;  // numeric identifiers precede alphanumeric ones
    return x < y ? -1 : 1;
  }
  if (a.prerelease.size() == b.prerelease.size()) return 0;
  // All shared identifiers equal: more follows fewer, "alpha" before "alpha.1".
  return a.prerelease.size() < b.prerelease.size() ? -1 : 1;
}

}  // namespace zv::shell
