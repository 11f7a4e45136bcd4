#pragma once
// Fake interpreters placed where the resolver looks first: `<root>/venv/bin/python`.

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/temp_env.hpp"

namespace zv::test {

// Prints its arguments (after the interpreter) and its environment as one JSON object, and
// writes it into the file ZV_TEST_RECORD names too (where the page is shown it masked).
inline const char* kRecordingPython = R"(#!/usr/bin/python3
import json, os, sys
record = json.dumps({"argv": sys.argv[1:], "env": dict(os.environ)})
if os.environ.get("ZV_TEST_RECORD"):
    with open(os.environ["ZV_TEST_RECORD"], "w") as f:
        f.write(record)
print(record)
)";

class BridgeTest : public TempEnvTest {
 protected:
  fs::path venv() const { return root_ / "venv"; }
  fs::path python() const { return venv() / "bin" / "python"; }

  void install_python(const std::string& script, mode_t mode = 0755) {
    write_file(python(), script);
    ::chmod(python().c_str(), mode);
  }
};

}  // namespace zv::test
