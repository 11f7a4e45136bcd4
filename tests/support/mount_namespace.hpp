#pragma once
// Runs one test of this test program in a mount namespace of its own (unshare --mount, private
// propagation), where it may bind-mount folders of its own without any other process seeing
// them. The outer test starts the inner one and checks that it passed.

#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/subprocess.hpp"
#include "support/inner_test.hpp"

namespace zv::test {

inline constexpr const char* kInMountNamespaceVar = "ZV_IN_MOUNT_NAMESPACE";

inline bool in_mount_namespace() {
  const char* v = std::getenv(kInMountNamespaceVar);
  return v && std::string(v) == "1";
}

// The inner half of a mount-namespace test, a test of `fixture`.
#define ZV_MOUNT_INNER_TEST_F(fixture, name) \
  ZV_INNER_TEST_WHEN(fixture, name, ::zv::test::in_mount_namespace())

// Whether this machine grants a private mount namespace with a bind mount in it.
inline bool mount_namespace_available() {
  auto probe = run_capture({.argv = {"unshare", "--mount", "--propagation", "private", "mount",
                                     "--bind", "/tmp", "/tmp"}});
  return probe && probe->status.success();
}

// Runs test `name` (Suite.Test) of this program in a new private mount namespace.
inline Result<Output> run_test_in_mount_namespace(const std::string& name) {
  SpawnOptions o;
  o.argv = {"unshare",
            "--mount",
            "--propagation",
            "private",
            std::filesystem::read_symlink("/proc/self/exe").string(),
            "--gtest_filter=" + name};
  o.set_env(kInMountNamespaceVar, "1");
  return run_capture(std::move(o));
}

// `folder` bind-mounted on `at` for as long as this lives (inside a mount namespace of the
// test's own); `mounted()` says the mount is there: `at` is then `folder` itself.
class BindMount {
 public:
  BindMount(const std::filesystem::path& folder, const std::filesystem::path& at) : at_(at) {
    mounted_ = ::mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
    struct stat a, b;
    mounted_ = mounted_ && ::stat(folder.c_str(), &a) == 0 && ::stat(at.c_str(), &b) == 0 &&
               a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  }
  ~BindMount() { ::umount2(at_.c_str(), MNT_DETACH); }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

}  // namespace zv::test
