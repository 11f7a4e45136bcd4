// Nothing is read whole: what is copied into an archive or a new root is streamed, so memory
// stays small for a file of any size, and what an answer must hold is capped, with a clear
// refusal naming the limit. The files are sparse: they cost no disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "support/free_port.hpp"
#include "support/peak_memory.hpp"
#include "support/temp_env.hpp"
#include "zip_tools.hpp"

namespace zv::data {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;
// What a run may hold besides the file: the program's own code, libraries and buffers.
constexpr uint64_t kBoundedPeak = 64 * kMiB;

class LargeFilesTest : public test::TempEnvTest {
 protected:
  fs::path ws() { return root_ / "workspaces" / "w1"; }

  // A file of `size` bytes of zeros that takes no disk, `tail` written at its end.
  static void sparse_file(const fs::path& p, uint64_t size, const std::string& tail = "") {
    fs::create_directories(p.parent_path());
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size - tail.size())), 0);
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())),
              static_cast<ssize_t>(tail.size()));
    ::close(fd);
  }

  // Runs the command in a process of its own under a 1 GiB address-space limit, so a read
  // that lost its cap fails there, at once, instead of filling the machine's memory; its answer
  // (or error) and its peak memory. The peak is the largest of the children waited for so far,
  // so no larger child may run before.
  struct Run {
    bool ok = false;
    std::string out;
    uint64_t peak = 0;
  };
  static Run run(const std::string& command, const Json& payload) {
    auto ran = run_capture(
        {.argv = {"prlimit", "--as=1073741824", ZV_INVOKE_PATH, command, payload.dump()}});
    if (!ran) return {false, ran.error()};
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return {ran->status.success(),
            ran->status.success() ? ran->out : ran->status.describe() + ": " + ran->err,
            static_cast<uint64_t>(usage.ru_maxrss) * 1024};
  }
};

// Each command at once refuses a 4 GiB file it would have to hold, naming the limit.
TEST_F(LargeFilesTest, WhatMustBeHeldIsCappedWithAClearRefusal) {
  sparse_file(ws() / "data/huge.json", 4 * kGiB);
  sparse_file(base_ / "huge.png", 4 * kGiB);
  const std::tuple<std::string, Json, std::string> cases[] = {
      {"workspace_read_file",
       {{"workspaceId", "w1"}, {"relativePath", "data/huge.json"}},
       "read failed: file too large (more than 64 MiB)"},
      {"read_file_base64",
       {{"path", (base_ / "huge.png").string()}},
       "Failed to read " + (base_ / "huge.png").string() + ": file too large (more than 128 MiB)"},
  };
  for (const auto& [command, payload, message] : cases) {
    SCOPED_TRACE(command);
    Run r = run(command, payload);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
    EXPECT_LT(r.peak, kBoundedPeak);
  }
}

// A backup, a bundle and a move of a workspace holding a 128 MiB file succeed with memory far
// below the file's size, and the archive holds the whole file.
TEST_F(LargeFilesTest, WhatIsCopiedIsStreamed) {
  constexpr uint64_t kSize = 128 * kMiB;
  sparse_file(ws() / "identity/big.md", kSize, "end of identity");
  // A state file: a log would be cut to its last part.
  sparse_file(ws() / "data/sessions/sessions.json", kSize, "end of state");
  test::HeldPort silent;

  Json backup{{"workspaceId", "w1"},
              {"outputDir", (base_ / "out").string()},
              {"includeUserdata", false},
              {"includeMedia", false},
              {"apiPort", silent.port()}};
  EXPECT_LT(test::peak_memory_of_invoke("export_workspace_backup", backup), kBoundedPeak);
  ASSERT_EQ(std::distance(fs::directory_iterator(base_ / "out"), fs::directory_iterator()), 1);
  fs::path archive = fs::directory_iterator(base_ / "out")->path();

  Json bundle{{"workspaceId", "w1"}, {"destPath", (base_ / "bundle.zip").string()}};
  EXPECT_LT(test::peak_memory_of_invoke("export_diagnostic_bundle", bundle), kBoundedPeak);

  // Each archive holds the file whole: its size and its last bytes.
  const std::pair<fs::path, std::string> stored[] = {{archive, "identity/big.md"},
                                                     {base_ / "bundle.zip", "state/sessions.json"}};
  for (const auto& [zip, name] : stored) {
    SCOPED_TRACE(name);
    std::string out = test::run_python(R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
with z.open(sys.argv[2]) as f:
    size = 0
    while True:
        piece = f.read(1 << 20)
        if not piece:
            break
        size += len(piece)
        last = piece
print(size, last[-16:].decode("ascii", "replace").strip("\0"))
)",
                                       {zip.string(), name});
    EXPECT_EQ(out.substr(0, out.find(' ')), std::to_string(kSize));
    EXPECT_NE(out.find("end of"), std::string::npos) << out;
  }

  // A move starts from a recorded root: one named by ZELMORVIN_ROOT is not moved.
  write_file(home_ / ".zelmorvin/root_config.json", Json{{"custom_root", root_.string()}}.dump());
  root_var_.emplace("ZELMORVIN_ROOT", std::nullopt);
  Json move{{"path", (base_ / "moved").string()}, {"migrate", true}};
  EXPECT_LT(test::peak_memory_of_invoke("set_custom_root_dir", move), kBoundedPeak);
  EXPECT_EQ(fs::file_size(base_ / "moved/workspaces/w1/identity/big.md"), kSize);
}

}  // namespace
}  // namespace zv::data
