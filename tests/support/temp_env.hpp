/*
 * Gives each test a fresh folder under /tmp with a home and a data root inside it, and points HOME
 * and ZELMORVIN_ROOT at them for the test's length. Only the home folder is created. EnvVar sets a
 * variable and, when destroyed, puts back its earlier value or its absence, and TearDown restores
 * both variables before deleting the folder.
 */
#pragma once
// Each test runs with its own temporary HOME and data root, restored afterwards.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace zv::test {

namespace fs = std::filesystem;

class EnvVar {
 public:
  // Only the pointer `name` is kept, so the text it points to must outlive the object. The earlier
  // value is read before the change so the destructor can restore it.
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvVar() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class TempEnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zv-test-XXXXXX";
    base_ = mkdtemp(tmpl);
    home_ = base_ / "home";
    root_ = base_ / "root";
    fs::create_directories(home_);
    home_var_.emplace("HOME", home_.string());
    root_var_.emplace("ZELMORVIN_ROOT", root_.string());
  }
  void TearDown() override {
    root_var_.reset();
    home_var_.reset();
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing during teardown.
    fs::remove_all(base_, ec);
  }

  static void write_file(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  static std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path base_, home_, root_;
  std::optional<EnvVar> home_var_, root_var_;
};

}  // namespace zv::test
