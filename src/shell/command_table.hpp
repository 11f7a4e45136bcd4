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

void register_data_commands(HandlerRegistry& r);
void register_runtime_commands(HandlerRegistry& r);
void register_bridge_commands(HandlerRegistry& r);
void register_shell_commands(HandlerRegistry& r);

}  // namespace zv::shell
