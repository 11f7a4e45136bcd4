#include "data/log_lines.hpp"

#include <regex>

namespace zv::data {

std::string redact_secrets(std::string_view line) {
  static const std::regex bearer(R"((bearer\s+)[A-Za-z0-9._~+/=-]+)", std::regex::icase);
  // A field name holding one of the words, then ":" or "=", then the value (quoted or not).
  // "tokens" (counts such as max_tokens) is not a secret.
  static const std::regex field(
      R"(([A-Za-z0-9_-]*(?:api[_-]?key|secret|token(?!s)|password|passwd|authorization)[A-Za-z0-9_-]*["']?\s*[:=]\s*["']?)([^"'\s,;&}]+))",
      std::regex::icase);
  static const std::regex api_key(R"(\bsk-[A-Za-z0-9_-]{16,})");
  std::string out(line);
  out = std::regex_replace(out, bearer, "$1***");
  out = std::regex_replace(out, field, "$1***");
  out = std::regex_replace(out, api_key, "sk-***");
  return out;
}

Status append_log_lines(AppendFile& file, const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    if (auto st = file.write(redact_secrets(line) + "\n"); !st) {
      return fail("write line failed: " + st.error());
    }
  }
  return {};
}

}  // namespace zv::data
