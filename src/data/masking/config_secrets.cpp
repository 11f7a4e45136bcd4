#include "data/masking/config_secrets.hpp"

#include <optional>

#include "core/json.hpp"
#include "core/regular_file.hpp"
#include "core/text.hpp"
#include "data/masking/dotenv_reader.hpp"
#include "data/masking/masked_spans.hpp"
#include "data/masking/secret_masking.hpp"
#include "data/masking/secret_names.hpp"

namespace zv::data {

namespace {

constexpr size_t npos = std::string_view::npos;

// What the masker hides of a value that stands under no secret's name.
void add_hidden_parts(std::string_view value, std::vector<std::string>& out) {
  const std::string masked = redact_secrets(value);
  if (masked == value) return;
  for (std::string& part : hidden_parts(value, masked)) out.push_back(std::move(part));
}

struct Found {
  std::vector<std::string>& values;
  SecretNames& names;
};

void add_json_values(const Json& value, bool secret, Found& found);

// A string under a secret's name, or under no such name; a JSON text in it is read as one
// ("APP_SECRETS='{\"billing\": \"…\"}'").
void add_value(std::string_view value, bool secret, Found& found) {
  value = trim_unicode(value);
  if (!value.empty() && (value[0] == '{' || value[0] == '[')) {
    if (auto parsed = parse_json(value, {.max_bytes = kSmallFileCap})) {
      add_json_values(*parsed, secret, found);
      return;
    }
  }
  // A secret's value, and what in it the masker hides alone (a webhook's token path), which a
  // service may print apart from the rest.
  if (secret) found.values.emplace_back(value);
  add_hidden_parts(value, found.values);
}

// The last word of a key, in small letters ("api_key_env" -> "env", "extraHeaders" ->
// "headers").
std::string last_word(std::string_view key) {
  size_t start = key.size();
  while (start > 0) {
    const char c = key[start - 1];
    if (c == '_' || c == '-' || c == '.') break;
    --start;
    if (c >= 'A' && c <= 'Z' && start > 0 && key[start - 1] >= 'a' && key[start - 1] <= 'z') break;
  }
  return to_lower_ascii(key.substr(start));
}

// Whether a key names what identifies or describes a thing ("app_id", "bot_name", "type"):
// public beside a secret in a credentials mapping.
bool names_a_label(std::string_view key) {
  const std::string word = last_word(key);
  return word == "id" || word == "ids" || word == "name" || word == "type";
}

// A key whose string value names the `.env` key that holds a secret ("api_key_env",
// "tokenEnv"): the name before its last word is a secret's.
bool names_a_secret_env(std::string_view key) {
  if (last_word(key) != "env" || key.size() <= 3) return false;
  std::string_view stem = key.substr(0, key.size() - 3);
  while (!stem.empty() && (stem.back() == '_' || stem.back() == '-' || stem.back() == '.')) {
    stem.remove_suffix(1);
  }
  return !stem.empty() && classify_name(stem).secret;
}

// Whether a key holds what a program is given to run with: its environment or the headers of
// its requests ("env", "environment", "headers", "extra_headers").
bool holds_credentials(std::string_view key) {
  const std::string word = last_word(key);
  return word == "env" || word == "environment" || word == "headers";
}

// A count under a plural name ("MAX_TOKENS=8192") is no secret, nor a truth value.
bool is_number_or_truth(std::string_view value) {
  if (!value.empty() && value.find_first_not_of("0123456789.,_") == npos) return true;
  const std::string lower = to_lower_ascii(value);
  for (std::string_view word : {"true", "false", "yes", "no", "on", "off", "none", "null"}) {
    if (lower == word) return true;
  }
  return false;
}

// Headers that carry how a request is made, never who makes it.
bool names_an_ordinary_header(std::string_view name) {
  const std::string lower = to_lower_ascii(name);
  for (std::string_view header : {"content-type", "content-length", "content-encoding", "accept",
                                  "accept-encoding", "accept-language", "user-agent",
                                  "cache-control", "connection", "host", "origin", "referer"}) {
    if (lower == header) return true;
  }
  return false;
}

// What stands under a program's environment or headers that is plainly a setting, not a
// credential: a number or truth value, a word of small letters ("production", "stdio"), a path,
// a URL (what it hides by its shape still counts), an ordinary header's value.
bool plainly_a_setting(std::string_view name, std::string_view value) {
  value = trim_unicode(value);
  if (value.empty() || is_number_or_truth(value) || names_an_ordinary_header(name)) return true;
  if (value.find("://") != npos) return true;
  if (value.starts_with('/') || value.starts_with("./") || value.starts_with("../") ||
      value.starts_with("~/")) {
    return true;
  }
  return value.find_first_not_of("abcdefghijklmnopqrstuvwxyz-_.") == npos;
}

void add_credential(std::string_view name, std::string_view value, Found& found) {
  const bool secret = classify_name(name).secret || !plainly_a_setting(name, value);
  add_value(value, secret, found);
}

// A program's environment or headers: a mapping of names to values, or a list of "NAME=value".
void add_credentials(const Json& value, Found& found) {
  if (value.is_object()) {
    for (const auto& [name, item] : value.items()) {
      if (item.is_string()) {
        add_credential(name, item.get_ref<const std::string&>(), found);
      } else {
        add_json_values(item, classify_name(name).secret, found);
      }
    }
  } else if (value.is_array()) {
    for (const Json& item : value) {
      if (!item.is_string()) {
        add_json_values(item, false, found);
        continue;
      }
      const std::string& pair = item.get_ref<const std::string&>();
      const size_t equals = pair.find('=');
      if (equals == std::string::npos) {
        add_value(pair, false, found);
      } else {
        add_credential(std::string_view(pair).substr(0, equals),
                       std::string_view(pair).substr(equals + 1), found);
      }
    }
  } else {
    add_json_values(value, false, found);
  }
}

// An argument list's option named as a secret ("--api-key", "-token"), its value the next item.
bool names_a_secret_option(const Json& item) {
  if (!item.is_string()) return false;
  std::string_view option = item.get_ref<const std::string&>();
  if (!option.starts_with('-') || option.find('=') != npos) return false;
  while (option.starts_with('-')) option.remove_prefix(1);
  return !option.empty() && classify_name(option).secret;
}

// The strings of a JSON value: under a secret's name they are secrets, at any depth below it
// (a mapping or list of secrets) but for labels beside them.
void add_json_values(const Json& value, bool secret, Found& found) {
  if (value.is_string()) {
    add_value(value.get_ref<const std::string&>(), secret, found);
  } else if (value.is_array()) {
    bool after_option = false;
    for (const Json& item : value) {
      const bool option_value =
          after_option && item.is_string() && !item.get_ref<const std::string&>().starts_with('-');
      add_json_values(item, secret || option_value, found);
      after_option = names_a_secret_option(item);
    }
  } else if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      if (names_a_secret_env(key) && item.is_string()) {
        const std::string_view name = trim_unicode(item.get_ref<const std::string&>());
        if (!name.empty()) found.names.emplace(name);
      } else if (holds_credentials(key)) {
        add_credentials(item, found);
      } else {
        add_json_values(item, classify_name(key).secret || (secret && !names_a_label(key)), found);
      }
    }
  }
}

}  // namespace

std::vector<std::string> hidden_parts(std::string_view text, std::string_view masked) {
  std::vector<std::string> parts;
  for (const auto& [start, end] : hidden_spans(text, masked)) {
    parts.emplace_back(text.substr(start, end - start));
  }
  return parts;
}

std::vector<std::string> env_secret_values(std::string_view text, const SecretNames& names) {
  std::vector<std::string> values;
  SecretNames unused;
  Found found{values, unused};
  for (const DotenvEntry& entry : read_dotenv(text)) {
    if (!entry.value) continue;
    const NameKind kind = classify_name(entry.key);
    const bool secret = names.contains(entry.key) ||
                        (kind.secret && !(kind.count && is_number_or_truth(*entry.value)));
    add_value(*entry.value, secret, found);
  }
  return values;
}

ConfigSecrets config_secrets(std::string_view json_text) {
  ConfigSecrets secrets;
  Found found{secrets.values, secrets.env_names};
  if (auto parsed = parse_json(json_text, {.max_bytes = kSmallFileCap})) {
    add_json_values(*parsed, false, found);
  }
  return secrets;
}

}  // namespace zv::data
