#pragma once
// Runs zv-invoke as a user who cannot read a mode-000 file (root reads everything), so a case
// about unreadable files is real whoever runs the tests.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/json.hpp"
#include "core/subprocess.hpp"

namespace zv::test {

// Hands the test's folder to that user when the tests run as root.
inline Status give_to_unprivileged_user(const std::filesystem::path& base) {
  if (::geteuid() != 0) return {};
  if (::chmod(base.c_str(), 0755) != 0) return fail("chmod " + base.string());
  auto chowned = run_capture({.argv = {"chown", "-R", "65534:65534", base.string()}});
  if (!chowned || !chowned->status.success()) return fail("chown " + base.string());
  return {};
}

inline Result<Output> invoke_unprivileged(const std::string& command, const Json& payload) {
  SpawnOptions o;
  if (::geteuid() == 0) o.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  o.argv.insert(o.argv.end(), {ZV_INVOKE_PATH, command, payload.dump()});
  return run_capture(o);
}

}  // namespace zv::test
