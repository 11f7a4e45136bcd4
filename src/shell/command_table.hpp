#pragma once
// The named commands the page may call, and how each runs.

#include <string_view>
#include <vector>

#include "shell/command.hpp"

namespace zv::shell {

struct CommandSpec {
  std::string_view name;
  CommandKind kind;
};

const std::vector<CommandSpec>& command_table();

// Handlers by subsystem; each registers the operations that exist.
class HandlerRegistry {
 public:
  virtual ~HandlerRegistry() = default;
  virtual void add(std::string_view name, Handler handler) = 0;
};

void register_data_commands(HandlerRegistry& r);         // data root information
void register_workspace_commands(HandlerRegistry& r);    // state, workspaces, files, logs
void register_archive_commands(HandlerRegistry& r);      // backups, bundles, root move, reset
void register_service_commands(HandlerRegistry& r);      // processes and the backend service
void register_python_commands(HandlerRegistry& r);       // interpreters, venv, pip, diagnosis
void register_interpreter_commands(HandlerRegistry& r);  // interpreters and backend forms
void register_bridge_commands(HandlerRegistry& r);       // the backend's bridge module
void register_relay_commands(HandlerRegistry& r);        // HTTP relays, downloads, file reads
void register_shell_commands(HandlerRegistry& r);        // tray, windows, flags, CLI wrappers

}  // namespace zv::shell
