/*
 * Converts named members of an IPC call's JSON payload into typed arguments. Each arg_ function
 * looks its key up through member, which rejects a bytes payload and treats a non-object payload
 * as lacking every key, then converts the value. Any failure is wrapped into one message naming
 * the key and the command. Text naming a path or URL gets extra checks for NUL and control
 * characters. Error texts describe the offending JSON value in one fixed style.
 */
#include "shell/args.hpp"

#include <charconv>
#include <limits>

#include "core/text.hpp"

namespace zv::shell {
namespace {

constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

// Shortest to_chars form, with ".0" added when it has no '.', exponent or 'n'. Example: 3.0 gives
// "3.0", 1e300 gives "1e+300", and inf or nan are left as they are.
std::string describe_float(double d) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, ec == std::errc() ? end : buf);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

std::string invalid_type(const Json& v, std::string_view expected) {
  return "invalid type: " + describe_json_value(v) + ", expected " + std::string(expected);
}

Error wrap(const Call& call, const char* key, const std::string& cause) {
  // Example: key "path" of command "open" gives: invalid args `path` for command `open`: <cause>.
  return fail("invalid args `" + std::string(key) + "` for command `" + call.name + "`: " + cause);
}

// Looks up the member; none when the payload is not an object or lacks it.
Result<const Json*> member(const Call& call, const char* key) {
  // A bytes payload is an error for every key, optional ones included, not a missing key.
  if (call.payload.raw_bytes) {
    return wrap(call, key,
                "command " + call.name + " expected a value for key " + key +
                    " but the IPC call used a bytes payload");
  }
  const Json& p = call.payload.json;
  // A non-object payload gives a null pointer, so required arguments report missing and optional
  // ones come back empty.
  if (!p.is_object()) return static_cast<const Json*>(nullptr);
  auto it = p.find(key);
  return it == p.end() ? nullptr : &*it;
}

Error missing(const Call& call, const char* key) {
  return wrap(call, key, "command " + call.name + " missing required key " + key);
}

Result<std::string> convert_text(const Json& v) {
  if (!v.is_string()) return fail(invalid_type(v, "a string"));
  return v.get<std::string>();
}

// Arguments that name a file or folder. The system ends a path at a NUL byte, so "a\0b" would
// act on "a" while the command believed otherwise; other control characters make a path read
// otherwise than it is, or break the line of whatever shows it or runs with it. Such a path is
// refused here, once for all.
bool names_a_path(std::string_view key) {
  // Matched by exact key name, so a key that takes a path gets these checks only when it is listed
  // here.
  static constexpr std::string_view kPathKeys[] = {
      "path",    "relativePath", "logPath",    "filename", "destPath",
      "zipPath", "outputDir",    "targetPath", "venvDir",  "workspaceId"};
  for (auto k : kPathKeys) {
    if (k == key) return true;
  }
  return false;
}

// Path arguments that are held to one exact form anyway: a workspace id is trimmed and must be
// a plain name, a virtual environment must be the data root's own.
bool has_exact_form(std::string_view key) {
  return key == "workspaceId" || key == "venvDir";
}

// Arguments that become a URL: the opener, the HTTP client and pip would cut them at a NUL.
bool names_a_url(std::string_view key) {
  return key == "url" || key == "baseUrl" || key == "indexUrl";
}

Result<std::string> convert_arg_text(const Json& v, const char* key) {
  ZV_TRY(text, convert_text(v));
  // NUL is refused only for path and URL keys; any other text argument may hold it.
  if (text.find('\0') != std::string::npos) {
    if (names_a_path(key)) return fail("invalid value: a path must not contain a NUL character");
    if (names_a_url(key)) return fail("invalid value: a URL must not contain a NUL character");
  }
  // Control characters, tab included, are refused for every listed path key except workspaceId and
  // venvDir.
  if (names_a_path(key) && !has_exact_form(key) && holds_control_character(text, Tab::Refused)) {
    return fail("invalid value: a path must not contain a control character");
  }
  return text;
}

template <class T>
Result<T> convert_unsigned(const Json& v, std::string_view name) {
  // Accepts unsigned values and non-negative signed ones; a float such as 3.0 is neither and gets
  // the invalid-type error. Example for u16: 70000 gives "invalid value: integer `70000`, expected
  // u16", and -1 gives the same form with `-1`.
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<int64_t>() >= 0)) {
    auto n = v.get<uint64_t>();
    if (n > std::numeric_limits<T>::max()) {
      return fail("invalid value: integer `" + std::to_string(n) + "`, expected " +
                  std::string(name));
    }
    return static_cast<T>(n);
  }
  if (v.is_number_integer()) {
    return fail("invalid value: integer `" + std::to_string(v.get<int64_t>()) + "`, expected " +
                std::string(name));
  }
  return fail(invalid_type(v, name));
}

}  // namespace

std::string describe_json_value(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + describe_float(v.get<double>()) + "`";
    case Json::value_t::string:
      // dump gives the JSON-quoted, escaped form of the string.
      return "string " + v.dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      // Covers the remaining JSON kinds, such as binary.
      return "value";
  }
}

Result<std::string> arg_text(const Call& call, const char* key) {
  ZV_TRY(m, member(call, key));
  if (!m) return missing(call, key);
  auto r = convert_arg_text(*m, key);
  if (!r) return wrap(call, key, r.error());
  return r;
}

Result<std::optional<std::string>> arg_opt_text(const Call& call, const char* key) {
  ZV_TRY(m, member(call, key));
  // Absent and null both give none. A present value of the wrong type still fails.
  if (!m || m->is_null()) return std::optional<std::string>();
  auto r = convert_arg_text(*m, key);
  if (!r) return wrap(call, key, r.error());
  return std::optional<std::string>(std::move(r).value());
}

Result<bool> arg_bool(const Call& call, const char* key) {
  ZV_TRY(m, member(call, key));
  if (!m) return missing(call, key);
  if (!m->is_boolean()) return wrap(call, key, invalid_type(*m, "a boolean"));
  return m->get<bool>();
}

Result<uint16_t> arg_u16(const Call& call, const char* key) {
  ZV_TRY(m, member(call, key));
  if (!m) return missing(call, key);
  auto r = convert_unsigned<uint16_t>(*m, "u16");
  if (!r) return wrap(call, key, r.error());
  return r;
}

Result<std::optional<uint64_t>> arg_opt_u64(const Call& call, const char* key) {
  ZV_TRY(m, member(call, key));
  if (!m || m->is_null()) return std::optional<uint64_t>();
  auto r = convert_unsigned<uint64_t>(*m, "u64");
  if (!r) return wrap(call, key, r.error());
  return std::optional<uint64_t>(*r);
}

Result<std::vector<std::string>> arg_text_list(const Call& call, const char* key) {
  ZV_TRY(m, member(call, key));
  if (!m) return missing(call, key);
  if (!m->is_array()) return wrap(call, key, invalid_type(*m, "a sequence"));
  std::vector<std::string> out;
  for (const auto& e : *m) {
    // Elements go through convert_text, not convert_arg_text, so the path and URL checks do not
    // apply to them.
    auto r = convert_text(e);
    if (!r) return wrap(call, key, r.error());
    out.push_back(std::move(r).value());
  }
  return out;
}

Result<std::vector<EnvEntry>> arg_env_entries(const Call& call, const char* key) {
  ZV_TRY(m, member(call, key));
  if (!m) return missing(call, key);
  if (!m->is_array()) return wrap(call, key, invalid_type(*m, "a sequence"));
  std::vector<EnvEntry> out;
  out.reserve(m->size());
  for (const auto& e : *m) {
    // Each entry is either ["A","1"] or {"key":"A","value":"1"}, and both give key A with value 1.
    // Extra object fields are ignored.
    if (e.is_array()) {
      // A two-element array is the tuple form of the record.
      if (e.size() != 2) {
        return wrap(call, key,
                    "invalid length " + std::to_string(e.size()) +
                        ", expected struct EnvEntry with 2 elements");
      }
      auto k = convert_text(e[0]);
      if (!k) return wrap(call, key, k.error());
      auto v = convert_text(e[1]);
      if (!v) return wrap(call, key, v.error());
      out.push_back({*k, *v});
      continue;
    }
    if (!e.is_object()) return wrap(call, key, invalid_type(e, "struct EnvEntry"));
    EnvEntry entry;
    // The loop fills entry through pointers, key before value, so an object lacking both fields
    // reports `key` as missing.
    for (auto [field, target] : {std::pair{"key", &entry.key}, std::pair{"value", &entry.value}}) {
      auto it = e.find(field);
      if (it == e.end()) return wrap(call, key, std::string("missing field `") + field + "`");
      auto r = convert_text(*it);
      if (!r) return wrap(call, key, r.error());
      *target = std::move(r).value();
    }
    out.push_back(std::move(entry));
  }
  return out;
}

Result<std::optional<std::map<std::string, std::string>>> arg_opt_text_map(const Call& call,
                                                                           const char* key) {
  using Map = std::map<std::string, std::string>;
  ZV_TRY(m, member(call, key));
  if (!m || m->is_null()) return std::optional<Map>();
  if (!m->is_object()) return wrap(call, key, invalid_type(*m, "a map"));
  Map out;
  for (auto it = m->begin(); it != m->end(); ++it) {
    auto r = convert_text(it.value());
    if (!r) return wrap(call, key, r.error());
    // The result is a std::map, ordered by key.
    out[it.key()] = std::move(r).value();
  }
  return std::optional<Map>(std::move(out));
}

Result<uint32_t> arg_channel(const Call& call, const char* key) {
  ZV_TRY(text, arg_text(call, key));
  auto bad = [&] {
    return fail("invalid channel value `" + text + "`, expected a string in the `" +
                std::string(kChannelPrefix) + "ID` format");
  };
  // Examples: "__CHANNEL__:+42" gives 42. "__CHANNEL__:" and "__CHANNEL__:12x" are refused, and
  // "__CHANNEL__:4294967296" is refused because from_chars reports it out of range.
  if (!starts_with(text, kChannelPrefix)) return bad();
  std::string_view digits = std::string_view(text).substr(kChannelPrefix.size());
  // Only one plus is removed, so "++1" reaches from_chars with a '+' and is refused.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return bad();
  uint32_t id = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (ec != std::errc() || end != digits.data() + digits.size()) return bad();
  return id;
}

}  // namespace zv::shell
