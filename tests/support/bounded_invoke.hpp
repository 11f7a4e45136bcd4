#pragma once
// One command run by zv-invoke in a process of its own under limits the test sets: memory,
// processor time, file size, and a wall-clock watchdog. A command that breaks its own guard
// fails the test with a message instead of eating the machine's memory or hanging until the
// test runner's time-out.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/subprocess.hpp"

namespace zv::test {

struct Limits {
  uint64_t memory_bytes = uint64_t{1} << 30;  // address space
  int cpu_seconds = 120;
  std::chrono::seconds wall{120};
  std::optional<uint64_t> file_bytes;  // a write past it ends the process with SIGXFSZ
};

struct Bounded {
  ExitStatus status;
  std::string err;
  uint64_t peak_bytes = 0;  // the largest peak of the children waited for so far
  bool answered() const { return status.signal == 0; }
};

inline Bounded bounded_invoke(const std::string& command, const Json& payload,
                              const std::filesystem::path& scratch, const Limits& limits = {},
                              std::vector<std::pair<std::string, std::string>> env = {}) {
  SpawnOptions o;
  o.argv = {"prlimit", "--as=" + std::to_string(limits.memory_bytes),
            "--cpu=" + std::to_string(limits.cpu_seconds), "--core=0"};
  if (limits.file_bytes) o.argv.push_back("--fsize=" + std::to_string(*limits.file_bytes));
  o.argv.insert(o.argv.end(), {ZV_INVOKE_PATH, command, payload.dump()});
  for (auto& [k, v] : env) o.set_env(k, v);
  const auto err_file = scratch / ("invoke-" + command + ".err");
  std::filesystem::remove(err_file);
  o.out = Stdio::null();
  o.err = Stdio::append_to(err_file);
  Bounded out;
  auto child = spawn(o);
  if (!child) {
    ADD_FAILURE() << command << " did not start: " << child.error();
    return out;
  }
  auto status = child->wait_for(limits.wall);
  if (!status) {
    child->kill(SIGKILL);
    child->wait();
    ADD_FAILURE() << command << " did not answer within " << limits.wall.count()
                  << " s: it waited for something it must not wait for";
    return out;
  }
  out.status = *status;
  std::ifstream in(err_file, std::ios::binary);
  out.err.assign(std::istreambuf_iterator<char>(in), {});
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  out.peak_bytes = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
  if (status->signal == SIGXCPU || status->signal == SIGKILL || status->signal == SIGSEGV ||
      status->signal == SIGABRT) {
    ADD_FAILURE() << command << " passed its processor or memory bound (" << status->describe()
                  << "): " << out.err;
  }
  return out;
}

}  // namespace zv::test
