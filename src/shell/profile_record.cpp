/*
 * Keeps a JSON file under the home's .local/state folder that records what PATH edits added to
 * shell profiles besides the blocks: the offset of each added line break, and each profile created
 * for the blocks. put_profile_record and profile_record_in convert a ProfileRecord to and from
 * JSON, and merged joins two records. When reading, a missing file gives an empty record, while a
 * file that cannot be read or parsed fails.
 */
#include "shell/profile_record.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/file_helpers.hpp"
#include "data/file_io.hpp"

namespace zv::shell {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBreaksKey = "lineBreaksAdded";
constexpr const char* kCreatedKey = "createdProfiles";

fs::path record_folder(const fs::path& home) {
  return home / ".local/state/zelmorvin-velsario";
}

}  // namespace

ProfileRecord ProfileRecord::merged(const ProfileRecord& other) const {
  ProfileRecord out = *this;
  // emplace keeps this record's offset where both records name a profile, and each created profile
  // is added only once, in order.
  for (const auto& [profile, at] : other.added_breaks) out.added_breaks.emplace(profile, at);
  for (const auto& profile : other.created) {
    if (std::find(out.created.begin(), out.created.end(), profile) == out.created.end()) {
      out.created.push_back(profile);
    }
  }
  return out;
}

void put_profile_record(Json& j, const ProfileRecord& record) {
  // Both keys are erased first, so an empty part of the record leaves no stale key behind; an
  // empty map or list writes nothing.
  j.erase(kBreaksKey);
  j.erase(kCreatedKey);
  if (!record.added_breaks.empty()) {
    Json breaks = Json::object();
    for (const auto& [profile, at] : record.added_breaks) breaks[profile] = at;
    j[kBreaksKey] = std::move(breaks);
  }
  if (!record.created.empty()) j[kCreatedKey] = record.created;
}

ProfileRecord profile_record_in(const Json& j) {
  ProfileRecord record;
  if (!j.is_object()) return record;
  if (auto it = j.find(kBreaksKey); it != j.end() && it->is_object()) {
    for (const auto& [profile, at] : it->items()) {
      // Entries of the wrong JSON type are dropped, not failed: a negative or non-number offset is
      // simply skipped.
      if (at.is_number_unsigned()) record.added_breaks[profile] = at.get<size_t>();
    }
  }
  if (auto it = j.find(kCreatedKey); it != j.end() && it->is_array()) {
    for (const auto& profile : *it) {
      if (profile.is_string()) record.created.push_back(profile.get<std::string>());
    }
  }
  return record;
}

Result<ProfileRecord> read_home_profile_record(const fs::path& home) {
  const fs::path file = record_folder(home) / "shell-profiles.json";
  auto unreadable = [&](const std::string& why) {
    return fail("shell 配置文件的记录 " + path_text(file) + " 无法读取，未做更改: " + why);
  };
  auto text =
      data::read_file_if_present(file, {.max_bytes = kSmallFileCap, .links = Links::Refuse});
  if (!text) return unreadable(text.error());
  // No file yet means nothing was recorded, so this gives an empty record rather than a failure.
  if (!*text) return ProfileRecord{};
  auto parsed = parse_json(**text);
  if (!parsed) return unreadable(parsed.error());
  if (!parsed->is_object()) return unreadable("not a JSON object");
  return profile_record_in(*parsed);
}

Status write_home_profile_record(const fs::path& home, const ProfileRecord& record) {
  const fs::path folder = record_folder(home);
  // Each level is made with mode 0700, parent first; EEXIST is accepted so that an existing folder
  // passes.
  for (const fs::path& dir : {home / ".local", home / ".local/state", folder}) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      return fail("创建 " + path_text(dir) + " 失败: " + os_error_text(errno));
    }
  }
  Json j = Json::object();
  put_profile_record(j, record);
  ZV_TRY(text, to_pretty(j, kSmallFileCap));
  const fs::path file = folder / "shell-profiles.json";
  if (auto w = data::write_file_atomic(file, text, 0600); !w) {
    return fail("写入 " + path_text(file) + " 失败: " + w.error());
  }
  return {};
}

}  // namespace zv::shell
