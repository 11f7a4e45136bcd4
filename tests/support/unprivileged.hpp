#pragma once
// Runs zv-invoke as a user without root's powers, so a case that needs a refused read or delete
// is real whoever runs the tests (root reads and deletes everything).

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/json.hpp"
#include "core/subprocess.hpp"

namespace zv::test {

// Under root, gives the test's folder to that user, so the command can work in it at all.
inline bool hand_to_unprivileged(const std::filesystem::path& base) {
  if (::geteuid() != 0) return true;
  if (::chmod(base.c_str(), 0755) != 0) return false;
  auto chown = run_capture({.argv = {"chown", "-R", "65534:65534", base.string()}});
  return chown && chown->status.success();
}

inline Result<Output> invoke_unprivileged(const std::string& command, const Json& payload) {
  SpawnOptions o;
  if (::geteuid() == 0) o.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  o.argv.insert(o.argv.end(), {ZV_INVOKE_PATH, command, payload.dump()});
  return run_capture(o);
}

}  // namespace zv::test
