#pragma once
// The languages the page's browser reports (navigator.languages, Accept-Language). On Linux
// WebKit would otherwise pass on the raw locale ("C.UTF-8"), which the page cannot read as a
// language, so we derive them from the locale variables the way gettext does.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef struct _WebKitWebContext WebKitWebContext;

namespace zv::platform {

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// "de_DE.UTF-8" -> "de-DE", "en" -> "en", "C"/"POSIX" (with any codeset) -> "en-US"; none for
// text that is not a locale name.
std::optional<std::string> locale_language_tag(std::string_view locale);

// Language tags from the first of LANGUAGE (a colon-separated list), LC_ALL, LC_MESSAGES and
// LANG that names one; "en-US" when none does.
std::vector<std::string> user_languages(const EnvLookup& env);

// Hands the user's languages to the web context; call before any web view exists.
void apply_user_languages(WebKitWebContext* context);

}  // namespace zv::platform
