#include "data/root_move_journal.hpp"

#include <algorithm>
#include <iostream>

#include "core/json.hpp"
#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/file_helpers.hpp"
#include "data/file_io.hpp"
#include "data/open_below.hpp"
#include "data/strict_json.hpp"

namespace zv::data {

namespace {

fs::path journal_path() {
  return default_root_dir() / "root_move.json";
}

std::string unreadable(const std::string& why) {
  return "上次数据目录迁移的记录 " + path_text(journal_path()) + " 无法读取，未做任何更改: " + why;
}

Result<MoveJournal> parse_journal(const Json& j) {
  MoveJournal journal;
  auto names = [](const Json& list) -> Result<std::vector<std::string>> {
    if (!list.is_array()) return fail("expected a list of names");
    std::vector<std::string> out;
    for (const auto& name : list) {
      // Names the move itself wrote: plain item names, nothing that leads elsewhere.
      if (!name.is_string() || name.get<std::string>().find('/') != std::string::npos ||
          name == "" || name == "." || name == "..") {
        return fail("not an item name");
      }
      out.push_back(name.get<std::string>());
    }
    return out;
  };
  if (!j.is_object() || !j.value("source", Json()).is_string() ||
      !j.value("target", Json()).is_string() || !j.value("complete", Json()).is_boolean()) {
    return fail("unexpected content");
  }
  journal.source = j["source"].get<std::string>();
  journal.target = j["target"].get<std::string>();
  if (!journal.source.is_absolute() || !journal.target.is_absolute()) {
    return fail("not absolute paths");
  }
  const Json& record = j.value("record", Json());
  if (!record.is_null() && !record.is_string()) return fail("unexpected record");
  if (record.is_string()) journal.record = record.get<std::string>();
  ZV_TRY(items, names(j.value("items", Json())));
  ZV_TRY(placed, names(j.value("placed", Json())));
  journal.items = std::move(items);
  journal.placed = std::move(placed);
  journal.complete = j["complete"].get<bool>();
  return journal;
}

Result<std::optional<MoveJournal>> read_move_journal() {
  auto text = read_file_if_present(journal_path(), {.max_bytes = kSmallFileCap});
  if (!text) return fail(unreadable(text.error()));
  if (!*text) return std::optional<MoveJournal>();
  auto j = parse_json_strict(**text);
  if (!j) return fail(unreadable(j.error()));
  auto journal = parse_journal(*j);
  if (!journal) return fail(unreadable(journal.error()));
  return std::optional<MoveJournal>(std::move(*journal));
}

bool same_record(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  auto text = [](const std::optional<std::string>& r) { return r ? *r : std::string(); };
  return text(a) == text(b);
}

}  // namespace

fs::path move_staging_dir(const fs::path& target) {
  return target / kMoveStagingName;
}

Status write_move_journal(const MoveJournal& journal) {
  Json j = Json::object();
  j["source"] = path_text(journal.source);
  j["target"] = path_text(journal.target);
  j["record"] = journal.record ? Json(*journal.record) : Json(nullptr);
  j["items"] = journal.items;
  j["placed"] = journal.placed;
  j["complete"] = journal.complete;
  if (auto written = write_file_atomic(journal_path(), to_pretty(j)); !written) {
    return fail("write " + path_text(journal_path()) + " failed: " + written.error());
  }
  return {};
}

void remove_move_journal() {
  std::error_code ec;
  fs::remove(journal_path(), ec);
}

void remove_root_entries(const fs::path& folder, const std::vector<std::string>& names) {
  // The root's own place may be a link (a root on another disk); nothing below it is followed.
  auto held = open_dir(folder, Links::Follow);
  if (!held) {
    std::error_code ec;  // a folder that is not there holds nothing to remove
    if (fs::exists(folder, ec))
      std::cerr << "cleanup " << path_text(folder) << ": " << held.error() << "\n";
    return;
  }
  for (const auto& name : names) {
    if (auto removed = remove_tree_below(held->get(), name.c_str()); !removed) {
      std::cerr << "cleanup " << path_text(folder / name) << ": " << removed.error() << "\n";
    }
  }
}

Status settle_unfinished_move(const RootConfig& recorded, const fs::path& in_use) {
  ZV_TRY(found, read_move_journal());
  if (!found) return {};
  const MoveJournal& journal = *found;
  if (journal.complete && same_record(recorded.custom_root, journal.record)) {
    // Recorded: the target holds every item whole and is the root; the old copies go.
    std::cerr << "finishing the move of " << path_text(journal.source) << " to "
              << path_text(journal.target) << "\n";
    remove_root_entries(journal.source, journal.items);
  } else {
    // Not recorded: the old root still holds everything. What the move put into the target
    // is removed, unless the target is the root in use after all (set by ZELMORVIN_ROOT).
    if (fs::path(in_use).lexically_normal() == journal.target.lexically_normal()) {
      return fail("上次迁移到 " + path_text(journal.target) +
                  " 未完成，而该目录正被用作数据目录，无法自动撤销。请检查该目录后再迁移。");
    }
    std::cerr << "rolling back the unfinished move of " << path_text(journal.source) << " to "
              << path_text(journal.target) << "\n";
    remove_root_entries(journal.target, journal.placed);
  }
  remove_root_entries(journal.target, {kMoveStagingName});
  remove_move_journal();
  return {};
}

}  // namespace zv::data
