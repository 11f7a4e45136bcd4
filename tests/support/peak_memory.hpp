#pragma once
// The peak resident memory of one command run in its own zv-invoke process, its answer sent
// to /dev/null, so a test can bound what the command holds for a large answer.

#include <sys/resource.h>

#include <cstdint>
#include <string>

#include "core/json.hpp"
#include "core/subprocess.hpp"

namespace zv::test {

// Bytes, or 0 when the command could not run or failed. The peak is the largest of all the
// children this process has waited for, so call it before any larger child is run.
inline uint64_t peak_memory_of_invoke(const std::string& command, const Json& payload) {
  SpawnOptions o;
  o.argv = {ZV_INVOKE_PATH, command, payload.dump()};
  o.out = Stdio::null();
  auto child = spawn(o);
  if (!child || !child->wait().success()) return 0;
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}

}  // namespace zv::test
