/*
 * Prepares a typed link for the bridge. url_argument refuses control characters, then puts the
 * text unchanged in an environment variable named after the flag and lists the parts
 * link_credentials picks out for masking. link_credentials trims the text and skips a scheme as
 * after_scheme finds it. It then takes what stands before the last "@", what follows the first ":"
 * in that part, and everything after the first "?" or "#".
 */
#include "bridge/url_argument.hpp"

#include <cctype>
#include <string_view>

#include "core/text.hpp"

namespace zv::bridge {

namespace {

constexpr size_t npos = std::string_view::npos;
constexpr std::string_view kFullWidthColon = "\xEF\xBC\x9A";

bool ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool scheme_char(char c) {
  return ascii_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool slash(char c) {
  return c == '/' || c == '\\';
}

// How many slashes and backslashes `text` opens with.
size_t slashes(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && slash(text[n])) ++n;
  return n;
}

// Where what follows the part of `text` that names a scheme starts (0 when none does).
size_t after_scheme(std::string_view text) {
  // Two or more leading slashes or backslashes ("//host", "\\host") mean no scheme name, and the
  // rest starts right after them.
  if (const size_t lead = slashes(text); lead >= 2) return lead;
  if (text.empty() || !ascii_letter(text[0])) return 0;
  size_t end = 1;
  while (end < text.size() && scheme_char(text[end])) ++end;
  std::string_view rest = text.substr(end);
  if (rest.starts_with(':')) {
    rest.remove_prefix(1);
  } else if (rest.starts_with(kFullWidthColon)) {
    rest.remove_prefix(kFullWidthColon.size());
  } else if (slashes(rest) < 2) {
    return 0;
  }
  const size_t lead = slashes(rest);
  return lead == 0 ? 0 : text.size() - rest.size() + lead;
}

// "--base-url" gives "VELSARIO_BASE_URL": the bridge names the variable of a flag the same way.
std::string variable_name(const std::string& name) {
  std::string variable = "VELSARIO_";
  for (char c : name) variable += c == '-' ? '_' : static_cast<char>(std::toupper(c));
  return variable;
}

}  // namespace

std::vector<std::string> link_credentials(std::string_view url) {
  const std::string_view text = trim_unicode(url);
  const size_t start = after_scheme(text);
  std::vector<std::string> parts;
  const size_t at = text.rfind('@');
  // An "@" at or before start gives no user part.
  if (at != npos && at > start) {
    const std::string_view user = text.substr(start, at - start);
    parts.emplace_back(user);
    if (const size_t colon = user.find(':'); colon != npos && colon + 1 < user.size()) {
      parts.emplace_back(user.substr(colon + 1));
    }
  }
  if (const size_t query = text.find_first_of("?#", start);
      query != npos && query + 1 < text.size()) {
    parts.emplace_back(text.substr(query + 1));
  }
  return parts;
}

Result<UrlArgument> url_argument(const std::string& name, const std::string& url) {
  if (holds_control_character(url, Tab::Refused)) {
    return fail("URL refused: it holds a control character (a line break, a tab, ...)");
  }
  return UrlArgument{{{variable_name(name), url}}, link_credentials(url)};
}

}  // namespace zv::bridge
