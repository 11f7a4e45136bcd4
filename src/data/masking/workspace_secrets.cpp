#include "data/masking/workspace_secrets.hpp"

#include <optional>

#include "core/json.hpp"
#include "core/regular_file.hpp"
#include "core/text.hpp"
#include "data/masking/secret_masking.hpp"
#include "data/masking/secret_names.hpp"
#include "data/open_below.hpp"
#include "data/owned_places.hpp"
#include "data/paths.hpp"
#include "data/workspace_folder.hpp"

namespace zv::data {

namespace {

// The workspace's files that hold credentials, below its folder.
constexpr const char* kConfigFiles[] = {"data/llm_endpoints.json",
                                        "data/sessions/channel_registry.json"};
// More workspaces than anyone keeps; the rest are not read for a text that names none.
constexpr size_t kMostWorkspaces = 256;

// What the masker hides of a value that stands under no secret's name.
void add_hidden_parts(std::string_view value, std::vector<std::string>& out) {
  const std::string masked = redact_secrets(value);
  if (masked == value) return;
  for (std::string& part : hidden_parts(value, masked)) out.push_back(std::move(part));
}

void add_json_values(const Json& value, bool secret, std::vector<std::string>& out);

// A string under a secret's name, or under no such name; a JSON text in it is read as one
// ("APP_SECRETS='{\"billing\": \"…\"}'").
void add_value(std::string_view value, bool secret, std::vector<std::string>& out) {
  value = trim_unicode(value);
  if (!value.empty() && (value[0] == '{' || value[0] == '[')) {
    if (auto parsed = parse_json(value, {.max_bytes = kSmallFileCap})) {
      add_json_values(*parsed, secret, out);
      return;
    }
  }
  // A secret's value, and what in it the masker hides alone (a webhook's token path), which a
  // service may print apart from the rest.
  if (secret) out.emplace_back(value);
  add_hidden_parts(value, out);
}

// Whether a key names what identifies or describes a thing ("app_id", "bot_name", "type"):
// public beside a secret in a credentials mapping.
bool names_a_label(std::string_view key) {
  for (std::string_view label : {"id", "ids", "name", "type"}) {
    if (key.size() < label.size()) continue;
    const std::string_view end = key.substr(key.size() - label.size());
    const std::string lower = to_lower_ascii(end);
    if (lower != label) continue;
    if (key.size() == label.size()) return true;
    const char before = key[key.size() - label.size() - 1];
    if (before == '_' || before == '-' || before == '.' || (end[0] >= 'A' && end[0] <= 'Z')) {
      return true;
    }
  }
  return false;
}

// The strings of a JSON value: under a secret's name they are secrets, at any depth below it
// (a mapping or list of secrets) but for labels beside them.
void add_json_values(const Json& value, bool secret, std::vector<std::string>& out) {
  if (value.is_string()) {
    add_value(value.get_ref<const std::string&>(), secret, out);
  } else if (value.is_array()) {
    for (const Json& item : value) add_json_values(item, secret, out);
  } else if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      add_json_values(item, classify_name(key).secret || (secret && !names_a_label(key)), out);
    }
  }
}

// A count under a plural name ("MAX_TOKENS=8192") is no secret.
bool is_number(std::string_view value) {
  return !value.empty() && value.find_first_not_of("0123456789.,_") == std::string_view::npos;
}

// The value of a `.env` assignment that starts at `value`, its quotes and a comment after it
// taken off; a quoted value goes on over the lines up to its closing quote (at most a few
// dozen), which `text` is passed over to.
std::string_view env_value(std::string_view value, std::string_view& text) {
  constexpr size_t kMostValueLines = 64;
  value = trim_unicode(value);
  if (!value.empty() && (value[0] == '"' || value[0] == '\'')) {
    const char quote = value[0];
    if (const size_t close = value.find(quote, 1); close != std::string_view::npos) {
      return value.substr(1, close - 1);
    }
    // The value's lines stand in the text after its first one.
    const char* start = value.data() + 1;
    std::string_view rest = text;
    for (size_t n = 0; n < kMostValueLines && !rest.empty(); ++n) {
      const size_t end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      if (const size_t close = line.find(quote); close != std::string_view::npos) {
        text = rest.substr(end == std::string_view::npos ? rest.size() : end + 1);
        return std::string_view(start, static_cast<size_t>(line.data() + close - start));
      }
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return value.substr(1);
  }
  if (const size_t comment = value.find(" #"); comment != std::string_view::npos) {
    value = trim_unicode(value.substr(0, comment));
  }
  return value;
}

std::optional<std::string> read_below(int dir_fd, std::string_view relative) {
  auto text = read_file_below(dir_fd, relative, kSmallFileCap);
  if (!text) return std::nullopt;
  return std::move(text).value();
}

void add_workspace_values(const std::filesystem::path& dir, std::vector<std::string>& out) {
  auto folder = open_workspace_folder(dir, MissingDirs::Allow);
  if (!folder) return;
  if (auto env = read_below(folder->get(), kEnvFileName)) {
    for (std::string& value : env_secret_values(*env)) out.push_back(std::move(value));
  }
  for (const char* file : kConfigFiles) {
    if (auto config = read_below(folder->get(), file)) {
      for (std::string& value : config_secret_values(*config)) out.push_back(std::move(value));
    }
  }
}

}  // namespace

std::vector<std::string> hidden_parts(std::string_view text, std::string_view masked) {
  // The masked text is the text's kept parts with "***" between them, in order: each kept part
  // is found after the one before, the first at the text's start and the last at its end, and
  // what lies between two is hidden.
  std::vector<std::string> parts;
  size_t at = 0;
  for (size_t from = 0;;) {
    const size_t mask = masked.find("***", from);
    const bool first = from == 0;
    if (mask == std::string_view::npos) {
      const std::string_view last = masked.substr(from);
      if (!first && text.ends_with(last) && text.size() - last.size() > at) {
        parts.emplace_back(text.substr(at, text.size() - last.size() - at));
      }
      return parts;
    }
    const std::string_view kept = masked.substr(from, mask - from);
    const size_t found =
        first ? (text.starts_with(kept) ? 0 : std::string_view::npos) : text.find(kept, at + 1);
    if (found == std::string_view::npos) return parts;
    if (!first) parts.emplace_back(text.substr(at, found - at));
    at = found + kept.size();
    from = mask + 3;
  }
}

std::vector<std::string> env_secret_values(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = trim_unicode(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.starts_with("export ")) line = trim_unicode(line.substr(7));
    const size_t equals = line.find('=');
    if (line.empty() || line[0] == '#' || equals == std::string_view::npos) continue;
    const NameKind kind = classify_name(trim_unicode(line.substr(0, equals)));
    const std::string_view value = env_value(line.substr(equals + 1), text);
    add_value(value, kind.secret && !(kind.count && is_number(value)), out);
  }
  return out;
}

std::vector<std::string> config_secret_values(std::string_view json_text) {
  std::vector<std::string> out;
  auto parsed = parse_json(json_text, {.max_bytes = kSmallFileCap});
  if (parsed) add_json_values(*parsed, false, out);
  return out;
}

std::vector<std::string> workspace_secret_values(const std::filesystem::path& dir) {
  std::vector<std::string> values;
  add_workspace_values(dir, values);
  return values;
}

SecretValues workspace_secrets(const std::filesystem::path& dir) {
  return SecretValues(workspace_secret_values(dir));
}

SecretValues all_workspace_secrets() {
  std::vector<std::string> values;
  auto root = open_dir(workspaces_dir(), Links::Follow);
  if (!root) return {};
  std::vector<std::string> ids;
  (void)for_each_name(root->get(), [&](const char* name) {
    if (ids.size() < kMostWorkspaces) ids.emplace_back(name);
  });
  for (const std::string& id : ids) {
    if (auto dir = checked_workspace_dir(id)) add_workspace_values(*dir, values);
  }
  return SecretValues(values);
}

}  // namespace zv::data
