/*
 * Turns the POSIX locale variables into language tags for WebKit: apply_user_languages reads the
 * real environment through an EnvLookup, user_languages takes the first variable that yields any
 * tag, and locale_language_tag converts each locale name, with subtag setting the case of the part
 * after the underscore.
 */
#include "platform/user_languages.hpp"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>

namespace zv::platform {

namespace {

bool all_of(std::string_view text, int (*test)(int)) {
  return std::all_of(text.begin(), text.end(),
                     [test](char c) { return test(static_cast<unsigned char>(c)) != 0; });
}

std::string mapped(std::string_view text, int (*map)(int)) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(map(static_cast<unsigned char>(c)));
  return out;
}

// Region ("DE"), numeric region ("419") or script ("Hans"), in the case tags usually carry.
std::optional<std::string> subtag(std::string_view part) {
  // Case follows the usual tag forms: region "de" becomes "DE", "419" stays as it is, script
  // "hANS" becomes "Hans"; any other length or mix fails the whole tag.
  if (part.size() == 2 && all_of(part, isalpha)) return mapped(part, toupper);
  if (part.size() == 3 && all_of(part, isdigit)) return std::string(part);
  if (part.size() == 4 && all_of(part, isalpha)) {
    std::string script = mapped(part, tolower);
    script[0] = static_cast<char>(toupper(static_cast<unsigned char>(script[0])));
    return script;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> locale_language_tag(std::string_view locale) {
  // language[_territory][.codeset][@modifier]
  std::string_view name = locale.substr(0, locale.find_first_of(".@"));
  // Only the part before any codeset or modifier is compared, so "C.UTF-8" also becomes "en-US".
  if (name == "C" || name == "POSIX") return "en-US";
  std::string_view language = name.substr(0, name.find('_'));
  if (language.size() < 2 || language.size() > 3 || !all_of(language, isalpha)) return std::nullopt;
  std::string tag = mapped(language, tolower);
  // A name longer than its language has an underscore after it: "de_DE" gives "de" and "DE", so
  // "de-DE"; "de_" leaves an empty rest, which subtag refuses, so the whole locale is refused.
  if (language.size() < name.size()) {
    auto rest = subtag(name.substr(language.size() + 1));
    if (!rest) return std::nullopt;
    tag += "-" + *rest;
  }
  return tag;
}

std::vector<std::string> user_languages(const EnvLookup& env) {
  for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::optional<std::string> value = env(variable);
    if (!value || value->empty()) continue;
    std::vector<std::string> tags;
    std::string_view rest = *value;
    // Only LANGUAGE holds a list; a colon in the others is not a locale name and is refused.
    while (true) {
      size_t colon = std::string_view(variable) == "LANGUAGE" ? rest.find(':') : rest.npos;
      auto tag = locale_language_tag(rest.substr(0, colon));
      // Repeats are skipped and the first position kept: LANGUAGE "de_DE:de_DE.UTF-8:fr" gives
      // "de-DE", "fr".
      if (tag && std::find(tags.begin(), tags.end(), *tag) == tags.end()) tags.push_back(*tag);
      if (colon == rest.npos) break;
      rest.remove_prefix(colon + 1);
    }
    // A variable whose every entry is refused counts as unset, and the next one is tried.
    if (!tags.empty()) return tags;
  }
  return {"en-US"};
}

void apply_user_languages(WebKitWebContext* context) {
  std::vector<std::string> tags =
      user_languages([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value) return std::nullopt;
        return std::string(value);
      });
  // The pointers borrow from `tags`, which outlives the call; the list ends with a null entry.
  std::vector<const char*> list;
  for (const std::string& tag : tags) list.push_back(tag.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, list.data());
}

}  // namespace zv::platform
