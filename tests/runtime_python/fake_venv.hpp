#pragma once
// A data root whose <root>/venv/bin/python is a scripted stand-in: it records every call
// (arguments and the Python variables of its environment) and answers like pip would, as
// chosen by the `mode` file next to it.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "support/shipped_server.hpp"

namespace zv::test {

class FakeVenvTest : public ShippedServerTest {
 protected:
  void SetUp() override {
    ShippedServerTest::SetUp();
    // No shipped runtime unless a test provides one.
    std::filesystem::create_directories(server_);
    venv_ = (root_ / "venv").string();
    python_ = root_ / "venv" / "bin" / "python";
    write_file(python_, kScript);
    std::filesystem::permissions(python_, std::filesystem::perms::owner_all);
  }
  void set_mode(const std::string& mode) { write_file(python_.string() + ".mode", mode); }

  // One JSON object per call: {"argv": [...], "env": {...}}.
  std::vector<Json> calls() const {
    std::vector<Json> out;
    std::ifstream in(python_.string() + ".calls");
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    return out;
  }

  std::filesystem::path python_;
  std::string venv_;

 private:
  static constexpr const char* kScript = R"(#!/usr/bin/python3
import json, os, sys
me = sys.argv[0]
args = sys.argv[1:]
names = ("PYTHONUTF8", "PYTHONIOENCODING", "PYTHONPATH", "VIRTUAL_ENV", "PIP_INDEX_URL")
with open(me + ".calls", "a") as f:
    f.write(json.dumps({"argv": args, "env": {k: os.environ.get(k) for k in names}}) + "\n")
mode = open(me + ".mode").read() if os.path.exists(me + ".mode") else "ok"
index = os.environ.get("PIP_INDEX_URL")
if args[:3] == ["-m", "pip", "install"] and index:
    # pip names the index it uses; two writes cut the address inside its password
    cut = index.rfind("@") - 2
    sys.stdout.write("Looking in indexes: " + index[:cut]); sys.stdout.flush()
    sys.stdout.write(index[cut:] + "\n"); sys.stdout.flush()
if args[:3] == ["-m", "pip", "install"] and "wheel" in args:
    sys.stdout.write("upgrade output\n")  # one write, one chunk
    sys.exit(1)
if args[:3] == ["-m", "pip", "install"]:
    if mode == "fail":
        sys.stdout.write("\u4e2d" * 3000)
        sys.exit(1)
    sys.stdout.write("Successfully installed\n")
    sys.exit(0)
if args[:3] == ["-m", "pip", "uninstall"]:
    sys.exit(1 if mode == "fail" else 0)
if args[0] == "-c":
    if mode == "nobridge":
        print("out")
        print("ModuleNotFoundError: zelmorvin.velsario.bridge", file=sys.stderr)
        sys.exit(1)
    if mode == "noversion":
        print("  ")
        sys.exit(0)
    print(" 1.2.3 ")
    sys.exit(0)
sys.exit(9)
)";
};

}  // namespace zv::test
