#include "bridge/url_argument.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace zv::bridge {

namespace {

// The user information before the host taken out, where the bridge reads the text as a URL:
// after "<scheme>://" up to the first "/", "?" or "#", the user information up to the last "@".
std::string without_userinfo(const std::string& url) {
  const size_t scheme = url.find_first_not_of(" ");
  const size_t slashes = url.find("://");
  if (scheme == std::string::npos || slashes == std::string::npos || slashes == scheme ||
      !std::isalpha(static_cast<unsigned char>(url[scheme]))) {
    return url;
  }
  for (size_t i = scheme; i < slashes; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return url;
  }
  const size_t host = slashes + 3;
  const size_t end = std::min(url.find_first_of("/?#", host), url.size());
  const std::string_view authority = std::string_view(url).substr(host, end - host);
  const size_t at = authority.rfind('@');
  // A backslash there makes the host unclear: what reads as a password is refused below.
  if (at == std::string_view::npos || authority.find('\\') != std::string_view::npos) return url;
  return url.substr(0, host) + url.substr(host + at + 1);
}

// Where a port number may end: a path, or the end of the text. Digits that run on into a space
// or a control character are no port ("u:123 456@h").
bool ends_port(char c) {
  return c == '/' || c == '\\';
}

// The last "@" of `text`, spelled or escaped ("%40"), or npos.
size_t last_at_sign(std::string_view text) {
  const size_t spelled = text.rfind('@');
  const size_t escaped = text.rfind("%40");
  if (spelled == std::string_view::npos) return escaped;
  if (escaped == std::string_view::npos) return spelled;
  return std::max(spelled, escaped);
}

// The length of the colon at `at` (":" or an escaped "%3A"), or 0.
size_t colon_at(std::string_view text, size_t at) {
  if (text[at] == ':') return 1;
  if (text[at] == '%' && at + 2 < text.size() && text[at + 1] == '3' &&
      std::tolower(static_cast<unsigned char>(text[at + 2])) == 'a') {
    return 3;
  }
  return 0;
}

// The end of an IPv6 host ("[...]", hex digits, colons and dots) that starts at `at`, or `at`.
size_t past_ipv6_host(std::string_view text, size_t at) {
  if (text[at] != '[') return at;
  for (size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == ']') return i + 1;
    if (!std::isxdigit(static_cast<unsigned char>(text[i])) && text[i] != ':' && text[i] != '.') {
      return at;
    }
  }
  return at;
}

// Whether `text` holds what reads as "user:password@": a colon (or "%3A") followed by more than
// a port number before the next "/", and an "@" (or "%40") somewhere after it.
bool holds_password(std::string_view text) {
  const size_t last_at = last_at_sign(text);
  if (last_at == std::string_view::npos) return false;
  for (size_t i = 0; i < last_at; ++i) {
    i = past_ipv6_host(text, i);
    if (i >= last_at) break;
    const size_t colon = colon_at(text, i);
    if (colon == 0) continue;
    const auto rest = text.begin() + static_cast<std::ptrdiff_t>(i + colon);
    const auto run_end = std::find_if(rest, text.end(), ends_port);
    if (!std::all_of(rest, run_end,
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
      return true;
    }
  }
  return false;
}

}  // namespace

Result<std::string> url_argument(const std::string& url) {
  std::string argument = without_userinfo(url);
  if (holds_password(argument)) {
    return fail(
        "URL refused: it holds what reads as a user name and password (user:password@) where "
        "no address has them; enter it without them");
  }
  return argument;
}

}  // namespace zv::bridge
