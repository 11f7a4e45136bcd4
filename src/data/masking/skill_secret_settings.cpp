/*
 * Reads the YAML-like front matter between the opening and closing "---" lines, line by line, and
 * returns the keys of mappings whose type is "secret". A stack of open mappings, each known by the
 * indent of its fields, follows nesting: a line less indented pops deeper mappings, and each
 * popped mapping reports its key if it was marked secret. A field whose value is a JSON object, or
 * a line that is one, is parsed on its own and reports at once.
 */
#include "data/masking/skill_secret_settings.hpp"

#include <optional>

#include "core/json.hpp"
#include "core/text.hpp"

namespace zv::data {

namespace {

constexpr size_t npos = std::string_view::npos;

// A mapping of the front matter: where its fields stand, what they say so far.
struct Mapping {
  // A list item's mapping takes the column after its dash, so "  - key: X" gives 4, and "    type:
  // secret" below joins it.
  size_t fields = 0;  // their indent
  std::string key;
  bool secret = false;
};

std::string_view without_quotes(std::string_view text) {
  if (text.size() >= 2 && (text[0] == '"' || text[0] == '\'') && text.back() == text[0]) {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

// A scalar's text: a comment after blanks and its quotes taken off.
std::string_view scalar(std::string_view text) {
  text = trim_unicode(text);
  // Only an unquoted scalar can hold a comment; a quoted one is cut after its matching closing
  // quote instead.
  if (!text.empty() && text[0] != '"' && text[0] != '\'') {
    if (const size_t comment = text.find(" #"); comment != npos) {
      text = trim_unicode(text.substr(0, comment));
    }
  } else if (const size_t close = text.find(text.empty() ? '"' : text[0], 1); close != npos) {
    text = text.substr(0, close + 1);
  }
  return without_quotes(text);
}

void add_json_setting(std::string_view text, std::vector<std::string>& keys) {
  auto parsed = parse_json(text, {.max_bytes = kSkillFrontMatterBytes});
  if (!parsed || !parsed->is_object()) return;
  const Json& type = (*parsed)["type"];
  const Json& key = (*parsed)["key"];
  // The type is compared case-insensitively and an empty key is skipped, as on the line-by-line
  // path.
  if (type.is_string() && to_lower_ascii(type.get<std::string>()) == "secret" && key.is_string() &&
      !key.get<std::string>().empty()) {
    keys.push_back(key.get<std::string>());
  }
}

}  // namespace

std::vector<std::string> skill_secret_settings(std::string_view skill_md) {
  std::vector<std::string> keys;
  // A closing "---" past the cap is never seen, so the lines up to the cap are read.
  std::string_view text = skill_md.substr(0, kSkillFrontMatterBytes);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<Mapping> open;
  // The mappings whose fields stand further in than `indent` end.
  auto close_beyond = [&](size_t indent) {
    while (!open.empty() && open.back().fields > indent) {
      if (open.back().secret && !open.back().key.empty()) keys.push_back(open.back().key);
      open.pop_back();
    }
  };
  bool first = true;
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    std::string line(text.substr(0, end));
    // After "\r\n" the "\n" yields an empty line, which the blank check skips.
    text.remove_prefix(end == npos ? text.size() : end + 1);
    if (first) {
      first = false;
      if (trim_unicode(line) != "---") return keys;
      continue;
    }
    if (trim_unicode(line) == "---") break;
    for (size_t tab = line.find('\t'); tab != npos; tab = line.find('\t', tab)) {
      line.replace(tab, 1, "  ");
    }
    std::string_view rest = line;
    const size_t indent = rest.find_first_not_of(' ');
    // npos means a line of blanks only.
    if (indent == npos || rest[indent] == '#') continue;
    rest.remove_prefix(indent);
    // Closing deeper mappings first lets a sibling list item ("  - key: Y" at indent 2) report the
    // previous one's key before replacing it.
    close_beyond(indent);
    // A list item starts a mapping of its own, its first field on the dash's line.
    if (rest == "-" || rest.starts_with("- ")) {
      const size_t field = rest.find_first_not_of(' ', 1);
      // A bare "-" expects its first field on the next line, two columns in.
      open.push_back({indent + (field == npos ? 2 : field)});
      if (field == npos) continue;
      rest.remove_prefix(field);
    } else if (open.empty() || open.back().fields < indent) {
      open.push_back({indent});
    }
    if (rest.starts_with('{')) {
      add_json_setting(rest, keys);
      continue;
    }
    const size_t colon = rest.find(':');
    if (colon == npos) continue;
    // Field names match case-insensitively and may be quoted.
    const std::string name = to_lower_ascii(without_quotes(trim_unicode(rest.substr(0, colon))));
    const std::string_view value = scalar(rest.substr(colon + 1));
    if (value.starts_with('{')) add_json_setting(value, keys);
    if (name == "key") open.back().key = std::string(value);
    if (name == "type") open.back().secret = to_lower_ascii(value) == "secret";
  }
  // close_beyond(0) leaves any mapping with fields at column 0, which is checked here.
  close_beyond(0);
  if (!open.empty() && open.back().secret && !open.back().key.empty()) {
    keys.push_back(open.back().key);
  }
  return keys;
}

}  // namespace zv::data
