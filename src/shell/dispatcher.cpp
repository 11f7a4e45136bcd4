/*
 * Builds one table per process that maps each command name to its handler and to its kind,
 * synchronous or asynchronous, and routes every call through that table. The first lookup
 * constructs the static Registry: it reads the kinds from the command table, then lets each
 * command file register its handlers. dispatch runs synchronous commands on the caller's thread
 * and the others on the worker pool. Each answer passes through run_guarded, which turns
 * exceptions into errors, and then cut_quotes, which shortens long quoted arguments.
 */
#include "shell/dispatcher.hpp"

#include <future>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "core/executor.hpp"
#include "shell/command_table.hpp"
#include "shell/error_quotes.hpp"

namespace zv::shell {
namespace {

struct Entry {
  CommandKind kind;
  Handler handler;
};

class Registry : public HandlerRegistry {
 public:
  Registry() {
    // The kinds must be filled before any register_* call runs, because add looks up each name
    // here and throws for an unknown one.
    for (const auto& spec : command_table()) kinds_.emplace(spec.name, spec.kind);
    register_data_commands(*this);
    register_workspace_commands(*this);
    register_archive_commands(*this);
    register_service_commands(*this);
    register_python_commands(*this);
    register_interpreter_commands(*this);
    register_bridge_commands(*this);
    register_relay_commands(*this);
    register_shell_commands(*this);
  }

  void add(std::string_view name, Handler handler) override {
    auto kind = kinds_.find(std::string(name));
    if (kind == kinds_.end())
      throw std::logic_error("handler for unknown command " + std::string(name));
    // This is an assignment, so registering a name a second time replaces the first handler.
    entries_[std::string(name)] = Entry{kind->second, std::move(handler)};
  }

  const Entry* find(const std::string& name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
  }

 private:
  std::unordered_map<std::string, CommandKind> kinds_;
  std::unordered_map<std::string, Entry> entries_;
};

const Registry& registry() {
  // A function-local static is built on first use and its initialisation is thread-safe; a throw
  // from add reaches that first caller.
  static const Registry r;
  return r;
}

Result<Json> run_guarded(const Handler& handler, const Call& call) {
  try {
    return handler(call);
  } catch (const std::exception& e) {
    return fail(join_error_text(std::string("task panicked with message \"") + e.what() + "\""));
  }
}

// Every answer leaves here: an error quotes the call only in part.
Result<Json> answer(const Handler& handler, const Call& call) {
  Result<Json> r = run_guarded(handler, call);
  // Only errors are cut and bounded; a successful value goes back unchanged.
  if (!r) return fail(cut_quotes(r.error(), call.name, call.payload));
  return r;
}

}  // namespace

void dispatch(const std::string& name, Payload payload, Context context, Reply reply) {
  const Entry* entry = registry().find(name);
  if (!entry) {
    reply(fail(cut_quotes("Command " + name + " not found", name, payload)));
    return;
  }
  Call call{name, std::move(payload), std::move(context)};
  if (entry->kind == CommandKind::Sync) {
    reply(answer(entry->handler, call));
    return;
  }
  // entry points into the static registry, which lives until the program exits, so the raw pointer
  // stays valid inside the task.
  worker_pool().submit([entry, call = std::move(call), reply = std::move(reply)] {
    reply(answer(entry->handler, call));
  });
}

Result<Json> dispatch_and_wait(const std::string& name, Payload payload, Context context) {
  auto promise = std::make_shared<std::promise<Result<Json>>>();
  auto future = promise->get_future();
  dispatch(name, std::move(payload), std::move(context),
           [promise](Result<Json> r) { promise->set_value(std::move(r)); });
  // This blocks until reply runs. The shared promise keeps its state alive whichever thread
  // answers.
  return future.get();
}

bool command_available(const std::string& name) {
  return registry().find(name) != nullptr;
}

}  // namespace zv::shell
