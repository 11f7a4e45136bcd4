#pragma once
// Routes one call to its command: synchronous commands run on the calling thread (the desktop
// layer calls from its serial command thread), asynchronous ones as tasks on the worker pool.

#include <functional>
#include <string>

#include "shell/command.hpp"

namespace zv::shell {

// Answers a call exactly once, possibly from another thread.
using Reply = std::function<void(Result<Json>)>;

void dispatch(const std::string& name, Payload payload, Context context, Reply reply);

// Runs a call and waits for its answer, asynchronous commands included.
Result<Json> dispatch_and_wait(const std::string& name, Payload payload, Context context);

// Whether a command with this name exists and has an operation behind it.
bool command_available(const std::string& name);

}  // namespace zv::shell
