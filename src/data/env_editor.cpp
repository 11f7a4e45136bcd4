#include "data/env_editor.hpp"

#include <algorithm>
#include <cstdint>

#include "core/size_text.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/file_helpers.hpp"
#include "data/file_lock.hpp"
#include "data/owned_places.hpp"
#include "data/paths.hpp"
#include "data/root_lease.hpp"
#include "data/workspace_scaffold.hpp"

namespace zv::data {

namespace {

bool is_variable_name(std::string_view key) {
  if (key.empty() || (key[0] >= '0' && key[0] <= '9')) return false;
  for (unsigned char c : key) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Every character that one of the `.env` readers (ours, the backend's, the bridge's) may take
// for the end of a line: in a value it would start a line, and so a key, of its own.
bool holds_line_break(std::string_view value) {
  static constexpr std::string_view kBreaks[] = {
      "\n", "\r", "\v", "\f", "\x1c", "\x1d", "\x1e", "\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9"};
  for (std::string_view b : kBreaks) {
    if (value.find(b) != std::string_view::npos) return true;
  }
  return false;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    if (nl == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(nl + 1);
  }
  return lines;
}

}  // namespace

Status check_env_entries(const std::vector<EnvEntry>& entries) {
  for (const auto& e : entries) {
    std::string_view key = trim_unicode(e.key);
    if (key.empty()) continue;
    if (!is_variable_name(key)) {
      return fail("invalid .env key \"" + std::string(key) +
                  "\": use letters, digits and _ only, not starting with a digit");
    }
    if (holds_line_break(e.value)) {
      return fail("invalid .env value for " + std::string(key) + ": line breaks are not allowed");
    }
    // Readers end a value at a NUL: the rest would be lost, or read as something else.
    if (e.value.find('\0') != std::string::npos) {
      return fail("invalid .env value for " + std::string(key) +
                  ": NUL characters are not allowed");
    }
    // Escape sequences and other controls would act on whoever shows or reads the file.
    if (holds_control_character(e.value, Tab::Allowed)) {
      return fail("invalid .env value for " + std::string(key) +
                  ": control characters other than tab are not allowed");
    }
  }
  return {};
}

Status check_env_text(std::string_view text) {
  for (std::string_view line : split_lines(text)) {
    if (holds_control_character(line, Tab::Allowed)) {
      return fail("invalid .env content: control characters other than tab are not allowed");
    }
  }
  return {};
}

std::string edit_env_text(std::string_view text, const std::vector<EnvEntry>& entries) {
  // What the entries ask of each key, one record per key in byte order: a line finds its key
  // by a binary search, and new keys come out in that order. Keys and values are views of the
  // entries, so a large edit holds little besides them.
  struct Change {
    std::string_view key;
    const std::string* value = nullptr;  // the last value that sets the key
    uint32_t order = 0;                  // of the entry, while the records are gathered
    bool remove = false;                 // some entry left the key blank
    bool seen = false;                   // a line of the file holds the key
  };
  std::vector<Change> changes;
  changes.reserve(entries.size());
  for (const auto& e : entries) {
    std::string_view key = trim_unicode(e.key);
    if (key.empty()) continue;
    const bool blank = trim_unicode(e.value).empty();
    changes.push_back(
        {key, blank ? nullptr : &e.value, static_cast<uint32_t>(changes.size()), blank});
  }
  if (changes.empty()) return std::string(text);
  std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
    return a.key != b.key ? a.key < b.key : a.order < b.order;
  });
  // One record per key: the last value that sets it wins; one blank entry removes it.
  size_t kept = 0;
  for (size_t i = 0; i < changes.size(); ++i) {
    if (kept > 0 && changes[kept - 1].key == changes[i].key) {
      Change& merged = changes[kept - 1];
      if (changes[i].value) merged.value = changes[i].value;
      merged.remove = merged.remove || changes[i].remove;
    } else {
      changes[kept++] = changes[i];
    }
  }
  changes.resize(kept);
  auto find = [&](std::string_view key) -> Change* {
    auto at = std::lower_bound(changes.begin(), changes.end(), key,
                               [](const Change& c, std::string_view k) { return c.key < k; });
    return at != changes.end() && at->key == key ? &*at : nullptr;
  };

  // Lines go straight into the result, each followed by a line feed.
  std::string result;
  result.reserve(text.size());
  auto put = [&](std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    result.append(a).append(b).append(c).push_back('\n');
  };
  for (std::string_view line : split_lines(text)) {
    std::string_view trimmed = trim_unicode(line);
    size_t eq = trimmed.find('=');
    if (trimmed.empty() || trimmed[0] == '#' || eq == std::string_view::npos) {
      put(line);
      continue;
    }
    std::string_view key = trim_unicode(trimmed.substr(0, eq));
    Change* change = find(key);
    if (!change) {
      put(line);
      continue;
    }
    // A key to remove goes; one to set is written with its new value.
    change->seen = true;
    if (!change->remove) put(key, "=", *change->value);
  }
  for (const Change& change : changes) {
    if (!change.seen && change.value) put(change.key, "=", *change.value);
  }
  // Joined by line feeds, the text ends with exactly one (a blank last line goes).
  if (!result.empty()) result.pop_back();
  if (result.empty() || result.back() != '\n') result += '\n';
  return result;
}

Status workspace_update_env(const std::string& workspace_id, const std::vector<EnvEntry>& entries) {
  // Held from before the root is resolved until the write is done, so a move of the root
  // cannot copy the folder and remove it under this write.
  ZV_TRY(lease, RootLease::for_writer());
  ZV_TRY(dir, checked_workspace_dir(workspace_id));
  ZV_CHECK(check_env_entries(entries));
  ZV_CHECK(ensure_workspace_scaffold(dir));
  fs::path env = dir / kEnvFileName;
  ZV_TRY(lock, FileLock::acquire(env));
  // Only a file that reads completely is edited: an unreadable one (or a link in its place)
  // fails the edit and stays as it is, secrets and all.
  auto read = read_file_if_present(env, {.max_bytes = kSmallFileCap, .links = Links::Refuse});
  if (!read) return fail("read .env failed: " + read.error());
  std::string text = edit_env_text(utf8_lossy(read->value_or("")), entries);
  // Its reader takes no more than this: a larger file would lock every later edit out.
  if (text.size() > kSmallFileCap) {
    return fail("write .env failed: the file would be larger than " + size_text(kSmallFileCap));
  }
  // The rename replaces the name itself (never writing through a link) and the file holds
  // secrets: owner only, also when it was readable by others before.
  if (auto st = write_file_atomic(env, text, 0600, ExistingMode::Replace); !st) {
    return fail("write .env failed: " + st.error());
  }
  return {};
}

}  // namespace zv::data
