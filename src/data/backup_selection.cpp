/*
 * Decides by path alone which workspace files a backup holds and which folders its walk must
 * enter. Fixed tables of trees and files are tried in a fixed order by is_backed_up.
 * may_hold_backed_up uses the same tables for a folder, and also lets the folder through when some
 * kept path lies further down. A tree matches its own path and anything after a "/" that follows
 * it, so "logs" covers "logs/a" but not "logsx".
 */
#include "data/backup_selection.hpp"

#include <span>

namespace zv::data {

namespace {

using List = std::span<const std::string_view>;

// A tree matches itself and everything below it, at its own place only.
bool in_tree(std::string_view path, std::string_view tree) {
  // The "/" check keeps "data/agents2" out of the tree "data/agents", and the size test comes
  // first so that path[tree.size()] is in range.
  return path == tree ||
         (path.size() > tree.size() && path.starts_with(tree) && path[tree.size()] == '/');
}

bool in_any_tree(std::string_view path, List trees) {
  for (auto t : trees) {
    if (in_tree(path, t)) return true;
  }
  return false;
}

bool is_any(std::string_view path, List files) {
  for (auto f : files) {
    if (path == f) return true;
  }
  return false;
}

// These are checked before any keep rule, so a path inside one of them, such as
// "identity/runtime/x" under the kept tree "identity", is still left out.
constexpr std::string_view kExcludedTrees[] = {"logs",
                                               "data/llm_debug",
                                               "data/delegation_logs",
                                               "data/traces",
                                               "data/react_traces",
                                               "data/temp",
                                               "data/tool_overflow",
                                               "data/selfcheck",
                                               "data/zelmorvin_docs",
                                               "identity/runtime",
                                               "node_modules",
                                               "Lib",
                                               "__pycache__"};
constexpr std::string_view kKeptFiles[] = {".env",
                                           "data/skills.json",
                                           "data/llm_endpoints.json",
                                           "data/runtime_state.json",
                                           "data/disabled_views.json",
                                           "data/sub_agent_states.json",
                                           "data/proactive_feedback.json"};
constexpr std::string_view kLeftOutFiles[] = {"package.json", "package-lock.json",
                                              "data/backend.heartbeat"};
constexpr std::string_view kKeptTrees[] = {"identity",       "data/agents", "data/sessions",
                                           "data/scheduler", "data/mcp",    "data/telegram",
                                           "skills",         "mcps"};
constexpr std::string_view kUserdataFiles[] = {"data/agent.db"};
constexpr std::string_view kUserdataTrees[] = {"data/memory", "data/retrospects", "data/plans",
                                               "data/docs",   "data/reports",     "data/research"};
constexpr std::string_view kMediaTrees[] = {"data/generated_images", "data/sticker", "data/media",
                                            "data/output", "data/screenshots"};

// Whether some path of `paths` lies below the folder `folder`.
bool leads_to_any(std::string_view folder, List paths) {
  for (auto p : paths) {
    // The folder itself does not count here, because in_any_tree already covers that case.
    // Example: "data" leads to "data/skills.json", so the walk enters "data" although "data" is
    // not a kept tree.
    if (in_tree(p, folder) && p != folder) return true;
  }
  return false;
}

}  // namespace

bool is_backed_up(std::string_view relative, const BackupOptions& options) {
  if (in_any_tree(relative, kExcludedTrees)) return false;
  // Kept files win over the left-out list and over all optional groups, but not over an excluded
  // tree.
  if (is_any(relative, kKeptFiles)) return true;
  if (is_any(relative, kLeftOutFiles)) return false;
  if (in_any_tree(relative, kKeptTrees)) return true;
  if (options.include_userdata &&
      (is_any(relative, kUserdataFiles) || in_any_tree(relative, kUserdataTrees))) {
    return true;
  }
  // Media is the last rule; with include_media off, any path unmatched so far is left out.
  return options.include_media && in_any_tree(relative, kMediaTrees);
}

bool may_hold_backed_up(std::string_view relative, const BackupOptions& options) {
  if (in_any_tree(relative, kExcludedTrees)) return false;
  // Left-out files are not consulted here: a folder is entered when any kept path may lie below
  // it, and is_backed_up then judges each file on its own.
  if (in_any_tree(relative, kKeptTrees) || leads_to_any(relative, kKeptTrees) ||
      leads_to_any(relative, kKeptFiles)) {
    return true;
  }
  if (options.include_userdata &&
      (in_any_tree(relative, kUserdataTrees) || leads_to_any(relative, kUserdataTrees) ||
       leads_to_any(relative, kUserdataFiles))) {
    return true;
  }
  return options.include_media &&
         (in_any_tree(relative, kMediaTrees) || leads_to_any(relative, kMediaTrees));
}

}  // namespace zv::data
