#pragma once
// Creating, listing and switching workspaces (entries of state.json plus their folders).

#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace zv::data {

struct WorkspaceSummary {
  std::string id;
  std::string name;
  std::string path;
  bool is_current = false;
};

void to_json(Json& j, const WorkspaceSummary& w);

// The id is trimmed and checked; the first workspace (or any with `set_current`) becomes
// current.
Result<WorkspaceSummary> create_workspace(const std::string& id, const std::string& name,
                                          bool set_current);
// In the order of state.json; every listed workspace is scaffolded first.
Result<std::vector<WorkspaceSummary>> list_workspaces();
Status set_current_workspace(const std::string& id);

}  // namespace zv::data
