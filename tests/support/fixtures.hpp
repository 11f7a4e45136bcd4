#pragma once
// The shared test fixtures of tests/fixtures: fake interpreters, a fake backend and a fake
// shipped server folder, placed where the application looks for them.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zv::test {

namespace fs = std::filesystem;

inline fs::path fixture_path(const std::string& name) {
  return fs::path(ZV_SOURCE_DIR) / "tests" / "fixtures" / name;
}

// Puts a link to the fake interpreter at `where` (see tests/fixtures/fake_python).
inline void install_fake_python(const fs::path& where) {
  fs::create_directories(where.parent_path());
  fs::create_symlink(fixture_path("fake_python"), where);
}

// A shipped server folder whose `zelmorvin-server` is the fake backend.
inline void install_fake_server(const fs::path& server_dir) {
  fs::create_directories(server_dir / "_internal");
  fs::create_symlink(fixture_path("fake_backend.py"), server_dir / "zelmorvin-server");
}

// One recorded call of a fake interpreter.
struct FakeCall {
  std::vector<std::string> argv;
  std::vector<std::string> env;  // "NAME=value"
  bool has_env(const std::string& name) const {
    for (const auto& e : env)
      if (e.rfind(name + "=", 0) == 0) return true;
    return false;
  }
  std::string env_value(const std::string& name) const {
    for (const auto& e : env)
      if (e.rfind(name + "=", 0) == 0) return e.substr(name.size() + 1);
    return {};
  }
};

inline std::vector<FakeCall> fake_python_calls(const fs::path& interpreter) {
  std::ifstream in(interpreter.string() + ".calls");
  std::vector<FakeCall> calls;
  std::string line;
  enum { None, Argv, Env } part = None;
  while (std::getline(in, line)) {
    if (line == "argv:") {
      calls.emplace_back();
      part = Argv;
    } else if (line == "env:") {
      part = Env;
    } else if (line == "end") {
      part = None;
    } else if (part == Argv) {
      calls.back().argv.push_back(line);
    } else if (part == Env) {
      calls.back().env.push_back(line);
    }
  }
  return calls;
}

}  // namespace zv::test
