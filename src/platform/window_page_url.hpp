#pragma once
// The page a new window may show: only pages of the application itself, written relative to its
// root ("index.html#/org-editor", "/#/org-editor") or as an app:// URL.

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace zv::platform {

// The page relative to the application's root ("index.html#/org-editor"); refuses other sites.
Result<std::string> window_page_url(std::string_view url);

}  // namespace zv::platform
