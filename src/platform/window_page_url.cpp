/*
 * Maps a URL a window was asked to open to a path under the application's root, refusing other
 * schemes and network-path references.
 */
#include "platform/window_page_url.hpp"

#include <cctype>

namespace zv::platform {
namespace {

constexpr std::string_view kAppOrigin = "app://localhost";

// "scheme:" at the start, as URLs write it.
bool has_scheme(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  for (char c : url.substr(0, colon))
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
  return true;
}

}  // namespace

Result<std::string> window_page_url(std::string_view url) {
  if (url.starts_with(kAppOrigin) &&
      (url.size() == kAppOrigin.size() || url[kAppOrigin.size()] == '/'))
    url.remove_prefix(kAppOrigin.size());
  else if (has_scheme(url) || url.starts_with("//"))
    return fail("refused to open `" + std::string(url) +
                "` in a window: only pages of the application can be opened");
  while (url.starts_with("/") || url.starts_with("./")) url.remove_prefix(url[0] == '.' ? 2 : 1);
  std::string page(url);
  // An empty path, or one starting with a fragment or query, means the root page: "/#/org-editor"
  // becomes "index.html#/org-editor".
  if (page.empty() || page[0] == '#' || page[0] == '?') page = "index.html" + page;
  return page;
}

}  // namespace zv::platform
