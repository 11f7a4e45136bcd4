#pragma once
// A folder served over HTTP, and the stand-in backend package built into such a folder as a
// package index.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/subprocess.hpp"
#include "support/http_test_server.hpp"

namespace zv::test {

// A folder served read-only on a free loopback port.
inline std::unique_ptr<HttpTestServer> serve_folder(const std::filesystem::path& dir) {
  return std::make_unique<HttpTestServer>(
      "127.0.0.1",
      std::vector<std::string>{
          "python3", std::string(ZV_SOURCE_DIR) + "/tests/fixtures/serve_folder.py", dir.string()});
}

// Adds wheels of the stand-in package to `dir` ("1.0.0", or "2.0.0:nobridge" without the
// bridge module) and rewrites the index pages over every wheel there.
inline void build_fixture_index(const std::filesystem::path& dir,
                                const std::vector<std::string>& versions) {
  SpawnOptions o;
  o.argv = {"python3",
            std::string(ZV_SOURCE_DIR) + "/tests/fixtures/zelmorvin_pkg/build_fixture.py",
            dir.string()};
  o.argv.insert(o.argv.end(), versions.begin(), versions.end());
  auto run = run_capture(o);
  ASSERT_TRUE(run) << run.error();
  ASSERT_TRUE(run->status.success()) << run->err;
}

}  // namespace zv::test
