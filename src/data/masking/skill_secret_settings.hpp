#pragma once
// A skill's settings of type "secret" (a field of its SKILL.md front matter's `config` list),
// whose values the page saves into the workspace's `.env` under the setting's `key`: a name that
// need not say it is a secret's ("NOTION_INTEGRATION", "JIRA_PAT", "SERPER").

#include <string>
#include <string_view>
#include <vector>

namespace zv::data {

// Of the front matter at the start of a SKILL.md, only as much as the skill list reads.
inline constexpr size_t kSkillFrontMatterBytes = 64 * 1024;

// The keys of the secret settings a SKILL.md declares. Read leniently: a mapping anywhere in the
// front matter with "type: secret" names its "key", each written over lines ("- key: X", then
// "  type: secret") or as one JSON object; quotes and comments around a value do not count.
std::vector<std::string> skill_secret_settings(std::string_view skill_md);

}  // namespace zv::data
