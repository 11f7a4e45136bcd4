/*
 * Keeps the workspace entries of state.json and their folders in step. Creating checks the id and
 * name, holds the root lease, adds the entry in one state update and then scaffolds the folder.
 * Listing makes the root and the workspaces folder, loads the state and scaffolds each entry whose
 * id passes, skipping the others. Switching sets the current id inside one state update,
 * rebuilding a missing folder first.
 */
#include "data/workspaces.hpp"

#include <iostream>
#include <optional>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/file_io.hpp"
#include "data/owned_places.hpp"
#include "data/paths.hpp"
#include "data/real_dirs.hpp"
#include "data/root_lease.hpp"
#include "data/state_file.hpp"
#include "data/workspace_id.hpp"
#include "data/workspace_scaffold.hpp"

namespace zv::data {

namespace {

WorkspaceSummary summary(const WorkspaceMeta& meta, const AppStateFile& state) {
  return {meta.id, meta.name, path_text(workspace_dir(meta.id)),
          state.current_workspace_id == meta.id};
}

// The pointer points into state.workspaces and holds only while that vector is unchanged; the
// first exact match wins.
const WorkspaceMeta* find(const AppStateFile& state, const std::string& id) {
  for (const auto& w : state.workspaces) {
    if (w.id == id) return &w;
  }
  return nullptr;
}

}  // namespace

void to_json(Json& j, const WorkspaceSummary& w) {
  j = Json::object();
  j["id"] = w.id;
  j["name"] = w.name;
  j["path"] = w.path;
  j["isCurrent"] = w.is_current;
}

Result<WorkspaceSummary> create_workspace(const std::string& raw_id, const std::string& name,
                                          bool set_current) {
  ZV_TRY(id, validate_workspace_id(raw_id));
  if (trim_unicode(name).empty()) return fail("workspace name is empty");
  // The folder is resolved and scaffolded in one root: a move waits for both.
  ZV_TRY(lease, RootLease::for_writer());
  ZV_TRY(dir, checked_workspace_dir(id));
  if (auto st = real_dir_under_root(kWorkspacesDirName); !st) {
    return fail("create workspaces dir failed: " + st.error());
  }
  std::optional<WorkspaceSummary> made;
  // The entry is saved before the folder is scaffolded, so a failed scaffold still leaves it in
  // state.json, and the next listing scaffolds it again.
  ZV_CHECK(update_state_file([&](AppStateFile& state) -> Status {
    if (find(state, id)) return fail("workspace id already exists");
    state.workspaces.push_back({id, name});
    // A new workspace becomes current when asked, or when none is current yet.
    if (set_current || !state.current_workspace_id) state.current_workspace_id = id;
    made = summary(state.workspaces.back(), state);
    return {};
  }));
  ZV_CHECK(ensure_workspace_scaffold(dir));
  return std::move(*made);
}

Result<std::vector<WorkspaceSummary>> list_workspaces() {
  ZV_TRY(lease, RootLease::for_writer());  // it scaffolds what it lists
  if (auto st = create_dirs(zelmorvin_root_dir()); !st) {
    return fail("create root failed: " + st.error());
  }
  if (auto st = real_dir_under_root(kWorkspacesDirName); !st) {
    return fail("create workspaces dir failed: " + st.error());
  }
  ZV_TRY(state, load_state_file());
  std::vector<WorkspaceSummary> out;
  for (const auto& w : state.workspaces) {
    // An id that the workspace rules refuse (a hand-edited state.json) could name a folder
    // outside the workspaces folder, and so could a folder replaced by a link: neither is
    // scaffolded nor offered.
    auto dir = checked_workspace_dir(w.id);
    // An id with white space around it is skipped too: the rules answer its trimmed form, so it
    // would not name its own folder.
    if (!dir || trim_unicode(w.id) != w.id) {
      std::cerr << "skipping workspace " << w.id << ": "
                << (dir ? "invalid id in state.json" : dir.error()) << "\n";
      continue;
    }
    // One failing scaffold fails the whole listing.
    ZV_CHECK(ensure_workspace_scaffold(*dir));
    out.push_back(summary(w, state));
  }
  return out;
}

Status set_current_workspace(const std::string& id) {
  return update_state_file([&](AppStateFile& state) -> Status {
    if (!find(state, id)) return fail("workspace id not found");
    ZV_TRY(dir, checked_workspace_dir(id));
    std::error_code ec;
    // An error reads as missing; rebuilding is still harmless because the scaffold overwrites
    // nothing.
    if (!fs::exists(dir, ec)) {
      std::cerr << "workspace dir missing, recreating scaffold: " << dir.string() << "\n";
      ZV_CHECK(ensure_workspace_scaffold(dir));
    }
    state.current_workspace_id = id;
    return {};
  });
}

}  // namespace zv::data
