/*
 * Checks how user_languages turns locale environment variables into a list of language tags,
 * feeding each case's variables through a lookup callback.
 */
#include "platform/user_languages.hpp"

#include <gtest/gtest.h>

#include <map>

namespace zv::test {
namespace {

using platform::user_languages;

// Names missing from the map answer nullopt, so an unset variable differs from one set to an empty
// string, as the empty LANGUAGE case relies on.
std::vector<std::string> languages_for(const std::map<std::string, std::string>& env) {
  return user_languages([&](const char* name) -> std::optional<std::string> {
    auto found = env.find(name);
    if (found == env.end()) return std::nullopt;
    return found->second;
  });
}

TEST(UserLanguages, FromTheLocaleVariablesInGettextOrder) {
  struct Case {
    std::map<std::string, std::string> env;
    std::vector<std::string> expected;
  };
  // Each case lists the variables set and the tags expected. C and POSIX locales fall back to
  // en-US, and encoding and modifier suffixes are dropped, so de_DE.UTF-8 becomes de-DE.
  const Case cases[] = {
      {{}, {"en-US"}},
      {{{"LANG", "C.UTF-8"}}, {"en-US"}},
      {{{"LANG", "POSIX"}}, {"en-US"}},
      {{{"LANG", "C"}}, {"en-US"}},
      {{{"LANG", "de_DE.UTF-8"}}, {"de-DE"}},
      {{{"LANG", "zh_CN.UTF-8"}}, {"zh-CN"}},
      {{{"LANG", "sr_RS@latin"}}, {"sr-RS"}},
      {{{"LANG", "es_419.UTF-8"}}, {"es-419"}},
      {{{"LANG", "fr"}}, {"fr"}},
      // LANGUAGE leads and may be a list; empty entries and duplicates drop out.
      {{{"LANGUAGE", "zh_CN:en_US::en_US:en"}, {"LANG", "de_DE.UTF-8"}}, {"zh-CN", "en-US", "en"}},
      {{{"LANGUAGE", ""}, {"LANG", "de_DE.UTF-8"}}, {"de-DE"}},
      {{{"LC_ALL", "fr_FR.UTF-8"}, {"LC_MESSAGES", "de_DE"}, {"LANG", "zh_CN"}}, {"fr-FR"}},
      {{{"LC_MESSAGES", "de_DE"}, {"LANG", "zh_CN"}}, {"de-DE"}},
      {{{"LC_ALL", "C.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}, {"en-US"}},
      // Text that names no locale is passed over.
      {{{"LANGUAGE", "::"}, {"LC_ALL", "x"}, {"LANG", "ja_JP.UTF-8"}}, {"ja-JP"}},
      {{{"LANG", "de_DE:fr"}}, {"en-US"}},
      {{{"LANG", "../../etc"}}, {"en-US"}},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Prints the case's variables as NAME=value pairs when a comparison fails.
    for (const auto& [name, value] : c.env) shown += name + "=" + value + " ";
    EXPECT_EQ(languages_for(c.env), c.expected) << shown;
  }
}

}  // namespace
}  // namespace zv::test
