/*
 * Checks that a program file may be replaced, swaps an update in beside it and starts it again.
 * `check_program_replaceable` refuses files under /usr (but not /usr/local) and folders this user
 * cannot write; `replace_program` runs that check itself, then writes the package to a hidden
 * temporary file in the same folder and renames it over the program, so the old or the new file is
 * in place at every moment. `running_program_path` must first be called before any replacement,
 * since /proc/self/exe follows the replaced file afterwards; `exec_program` then restarts from
 * that path.
 */
#include "shell/program_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/subprocess.hpp"

namespace zv::shell {

namespace fs = std::filesystem;

namespace {

Error package_manager_refusal(const fs::path& program, const std::string& why) {
  return fail("The program " + program.string() + " cannot be updated here (" + why +
              "). It was installed for the whole system: please update Zelmorvin Desktop with "
              "your package manager (for example `sudo apt update && sudo apt upgrade`).");
}

// A write may take fewer bytes than offered, so the loop drops what was written and writes the
// rest; EINTR retries; any other error stops it.
Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error_text(errno));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

const fs::path& running_program_path() {
  // Computed once, on the first call; on failure the path is empty, which
  // `check_program_replaceable` refuses.
  static const fs::path path = [] {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
  }();
  return path;
}

Status check_program_replaceable(const fs::path& program) {
  if (program.empty()) return fail("the updater does not know where the program is");
  // Normalised first, so "/usr/local/../bin/zv" becomes "/usr/bin/zv" and is refused.
  std::string text = program.lexically_normal().string();
  if (text.starts_with("/usr/") && !text.starts_with("/usr/local/"))
    return package_manager_refusal(program, "it belongs to the system's package tree");
  // The folder is what counts: the temporary file is made in it and renamed within it.
  if (::access(program.parent_path().c_str(), W_OK) != 0)
    return package_manager_refusal(program, "no write permission for its folder");
  return {};
}

Status replace_program(const fs::path& program, std::string_view package) {
  ZV_CHECK(check_program_replaceable(program));
  if (package.empty()) return fail("the update package is empty");
  struct stat old_stat {};
  mode_t mode = 0755;
  // All permission bits, special ones included, are kept; with no file to stat, 0755.
  if (::stat(program.c_str(), &old_stat) == 0) mode = old_stat.st_mode & 07777;
  std::string temp =
      (program.parent_path() / ("." + program.filename().string() + ".update-XXXXXX")).string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail("cannot write the update beside the program: " + os_error_text(errno));
  Status written = write_all(fd, package);
  // Mode and contents are settled before the rename, so the name never points to a half-written or
  // non-executable file.
  if (written && ::fchmod(fd, mode) != 0) written = fail(os_error_text(errno));
  if (written && ::fsync(fd) != 0) written = fail(os_error_text(errno));
  ::close(fd);
  if (written && ::rename(temp.c_str(), program.c_str()) != 0) written = fail(os_error_text(errno));
  // Any failed step removes the temporary file; the program itself is untouched.
  if (!written) {
    ::unlink(temp.c_str());
    return fail("cannot install the update over " + program.string() + ": " + written.error());
  }
  // The rename is durable once the folder is synced.
  if (int dir = ::open(program.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

Status exec_program(const fs::path& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // With no arguments given, argv[0] is the program's path.
  if (argv.empty()) argv.push_back(const_cast<char*>(program.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  return fail("cannot start " + program.string() + " again: " + os_error_text(errno));
}

}  // namespace zv::shell
