#pragma once
// Runs one test of this test program inside a fresh PID namespace (unshare), where the only
// processes are the ones the test starts, so sweeps by command line can signal nothing else.
// The outer test starts the inner one and checks that it passed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/subprocess.hpp"
#include "support/inner_test.hpp"

namespace zv::test {

inline bool in_pid_namespace() {
  const char* v = std::getenv("ZV_IN_PID_NAMESPACE");
  return v && std::string(v) == "1";
}

// The inner half of a PID-namespace test, a test of `fixture`.
#define ZV_INNER_TEST_F(fixture, name) \
  ZV_INNER_TEST_WHEN(fixture, name, ::zv::test::in_pid_namespace())

inline bool pid_namespace_available() {
  auto probe = run_capture({.argv = {"unshare", "--pid", "--fork", "--mount-proc", "true"}});
  return probe && probe->status.success();
}

// The data root that pid 1 of the namespace works on, named in the inner test's environment:
// an inner test for which pid 1 is a backend of its own root uses this root.
inline constexpr const char* kNamespaceRootVar = "ZV_NAMESPACE_ROOT";

// Runs test `name` (Suite.Test) of this program in a new PID namespace and returns its output.
// Pid 1 there is a shell that ignores every signal sent from inside; with
// `backend_shaped_init` its command line is `…/zelmorvin-server serve`, so it stands for a
// backend (of the data root `<scratch>/namespace-root`) that nothing can stop.
inline Result<Output> run_test_in_pid_namespace(const std::string& name,
                                                const std::filesystem::path& scratch,
                                                bool backend_shaped_init) {
  namespace fs = std::filesystem;
  std::string self = fs::read_symlink("/proc/self/exe").string();
  fs::path init = scratch / "init" / (backend_shaped_init ? "zelmorvin-server" : "init");
  fs::create_directories(init.parent_path());
  std::ofstream(init) << "#!/bin/sh\n\"$ZV_TEST_SELF\" --gtest_filter=\"$ZV_TEST_NAME\"\n"
                         "echo \"inner exit=$?\"\n";
  fs::permissions(init, fs::perms::owner_all);
  SpawnOptions o;
  o.argv = {"unshare", "--pid", "--fork", "--mount-proc", init.string(), "serve"};
  o.set_env("ZV_IN_PID_NAMESPACE", "1");
  o.set_env("ZV_TEST_SELF", self);
  o.set_env("ZV_TEST_NAME", name);
  o.set_env("ZELMORVIN_ROOT", (scratch / "namespace-root").string());
  o.set_env(kNamespaceRootVar, (scratch / "namespace-root").string());
  return run_capture(std::move(o));
}

}  // namespace zv::test
