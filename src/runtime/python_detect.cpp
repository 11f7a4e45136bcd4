/*
 * Finds the interpreters the onboarding can offer and judges each one by running it with
 * `--version`. detect_python tries the data root's venv interpreter first and then the shipped
 * one, turning each into a candidate through run_capture_text and python_version_ok. When neither
 * exists it returns one unusable placeholder. The version answer is split on Unicode white space,
 * walking the UTF-8 text one character at a time.
 */
#include "runtime/python_detect.hpp"

#include <charconv>
#include <cstdint>

#include "core/subprocess.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/masking/masking.hpp"
#include "data/path_checks.hpp"
#include "data/paths.hpp"
#include "runtime/python_env.hpp"

namespace zv::runtime {

namespace fs = std::filesystem;

namespace {

// The argument list as a debug print shows it: ["a", "b"].
std::string quoted_list(const std::vector<std::string>& args) {
  std::string out = "[";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += ", ";
    // A quote or backslash inside an argument gets a backslash before it, so the argument a"b is
    // shown as "a\"b".
    out += '"';
    for (char c : args[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "]";
}

// Counts the bytes in the UTF-8 character starting at i: the lead byte plus each following
// 10xxxxxx continuation byte, stopping at the end of the text; "é" (C3 A9) gives 2.
size_t char_length(std::string_view s, size_t i) {
  size_t n = 1;
  while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

bool is_space_char(std::string_view c) {
  return trim_unicode(c).empty();
}

// Pieces of the text between runs of Unicode white space.
std::vector<std::string_view> split_white_space(std::string_view s) {
  std::vector<std::string_view> pieces;
  size_t start = std::string_view::npos;
  // start is the offset where the current piece began, or npos between pieces. Example: "  Python
  // 3.12 " gives "Python" and "3.12".
  for (size_t i = 0; i < s.size();) {
    size_t n = char_length(s, i);
    bool space = is_space_char(s.substr(i, n));
    if (space && start != std::string_view::npos) {
      pieces.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = i;
    }
    i += n;
  }
  if (start != std::string_view::npos) pieces.push_back(s.substr(start));
  return pieces;
}

std::optional<int32_t> parse_i32(std::string_view s) {
  // One leading plus is dropped and a second one is refused. from_chars must then use every byte,
  // so "3a", "" or an out-of-range number all give none.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return std::nullopt;
  int32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

PythonCandidate candidate(const fs::path& interpreter) {
  PythonCandidate c;
  c.command = {path_text(interpreter)};
  auto version = run_capture_text({c.command[0], "--version"});
  // When the run fails, its error text stands in for the version answer.
  c.version_text = version ? *version : version.error();
  c.is_usable = python_version_ok(c.version_text);
  return c;
}

}  // namespace

void to_json(Json& j, const PythonCandidate& c) {
  j = Json{{"command", c.command}, {"versionText", c.version_text}, {"isUsable", c.is_usable}};
}

Result<std::string> run_capture_text(const std::vector<std::string>& args) {
  if (args.empty()) return fail("empty command");
  SpawnOptions options;
  options.argv = args;
  auto ran = run_capture(std::move(options));
  if (!ran) return fail("failed to run " + quoted_list(args) + ": " + ran.error());
  // Both streams are joined, so the answer counts on whichever one carries it.
  return std::string(trim_unicode(data::shown_text(ran->out) + data::shown_text(ran->err)));
}

bool python_version_ok(const std::string& text) {
  // Reading starts at the first "python", ignoring case, and the next white-space piece is the
  // version. "Python 3.12.1" gives major 3 and minor 12 and is accepted; "Python 3.9.7" and
  // "Python 4.0" are refused.
  size_t at = to_lower_ascii(text).find("python");
  if (at == std::string::npos) return false;
  auto pieces = split_white_space(std::string_view(text).substr(at));
  std::string_view version = pieces.size() > 1 ? pieces[1] : std::string_view();
  size_t dot = version.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view minor = version.substr(dot + 1);
  minor = minor.substr(0, minor.find('.'));
  auto major_number = parse_i32(version.substr(0, dot));
  auto minor_number = parse_i32(minor);
  return major_number == 3 && minor_number && *minor_number >= 11;
}

std::vector<PythonCandidate> detect_python() {
  std::vector<PythonCandidate> found;
  fs::path venv_python = data::venv_dir() / "bin" / "python";
  if (data::path_exists(venv_python)) found.push_back(candidate(venv_python));
  if (auto shipped = bundled_internal_python_path()) found.push_back(candidate(*shipped));
  if (found.empty()) found.push_back({{}, "未检测到可用的项目内置 Python", false});
  return found;
}

Result<std::string> check_python_for_pip() {
  auto python = find_pip_python();
  if (!python) return fail("未找到可用的 Python 解释器");
  return "Python 可用: " + path_text(*python);
}

}  // namespace zv::runtime
