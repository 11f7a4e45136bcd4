#include "bridge/url_argument.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "core/text.hpp"

namespace zv::bridge {

namespace {

constexpr size_t npos = std::string::npos;

bool ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool scheme_char(char c) {
  return ascii_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Where what follows "<scheme>:" starts, when the text read from `start` opens with a scheme as
// urlsplit reads one (a letter, then letters, digits, "+", "-" or "." up to the first ":"); npos
// when it does not.
size_t after_scheme(std::string_view url, size_t start) {
  const size_t colon = url.find(':', start);
  if (colon == npos || colon == start || !ascii_letter(url[start])) return npos;
  for (size_t i = start; i < colon; ++i) {
    if (!scheme_char(url[i])) return npos;
  }
  return colon + 1;
}

// "--base-url" gives "VELSARIO_BASE_URL": the bridge names the variables of a flag the same way.
std::string variable_stem(const std::string& name) {
  std::string stem = "VELSARIO_";
  for (char c : name) stem += c == '-' ? '_' : static_cast<char>(std::toupper(c));
  return stem;
}

// Whether a cut-out part holds more than its separators ("@", "?", "#"): a URL that ends in a
// bare "?" carries nothing to hide, and the run's shown texts mask each part by value.
bool holds_text(std::string_view part) {
  return part.find_first_not_of("@?#") != npos;
}

}  // namespace

Result<UrlArgument> url_argument(const std::string& name, const std::string& url) {
  if (holds_control_character(url, Tab::Refused)) {
    return fail("URL refused: it holds a control character (a line break, a tab, ...)");
  }
  UrlArgument cut{"--" + name + "=", {}};
  // The bridge reads the URL with the white space around it taken off.
  const std::string_view body = trim_unicode(url);
  const size_t start = body.empty() ? url.size() : static_cast<size_t>(body.data() - url.data());
  const size_t scheme_end = after_scheme(url, start);
  size_t rest = scheme_end == npos ? start : scheme_end;
  size_t user = npos, host = npos;
  if (url.compare(rest, 2, "//") == 0) {
    user = rest + 2;
    rest = std::min(url.find_first_of("/?#", user), url.size());
    const size_t at = std::string_view(url).substr(user, rest - user).rfind('@');
    host = at == npos ? user : user + at + 1;
  } else if (scheme_end == npos) {
    // Neither a scheme nor an authority: a path, or an "owner/repo" name.
    cut.flag += url;
    return cut;
  }
  const std::string stem = variable_stem(name);
  const size_t tail = std::min(url.find_first_of("?#", rest), url.size());
  const std::string_view user_part =
      user == npos ? std::string_view() : std::string_view(url).substr(user, host - user);
  const std::string_view query = std::string_view(url).substr(tail);
  if (holds_text(user_part)) {
    cut.flag += url.substr(0, user) + url.substr(host, tail - host);
    cut.env.emplace_back(stem + "_USER", user_part);
  } else {
    cut.flag += url.substr(0, tail);
  }
  if (holds_text(query)) {
    cut.env.emplace_back(stem + "_QUERY", query);
  } else {
    cut.flag += query;
  }
  return cut;
}

}  // namespace zv::bridge
