/*
 * Installs command wrappers into a bin folder in two phases. `stage` first removes leftovers of
 * earlier runs, looks at what holds each name, and writes each wrapper not executable into a
 * private staging folder, skipping or refusing names held by other files. `place` then makes each
 * staged file executable and renames it into bin, refusing a name whose file changed since it was
 * looked at. An optional hook, set with `set_wrapper_step_hook`, is told each step by name.
 */
#include "shell/staged_wrappers.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/file_helpers.hpp"
#include "data/file_io.hpp"

namespace zv::shell {
namespace {

namespace fs = std::filesystem;

// The staging folders' names start so; a name with a dot is no command name.
constexpr const char* kStagingPrefix = ".zv-staging-";
constexpr mode_t kStagedMode = 0600;
constexpr mode_t kWrapperMode = 0755;

// A function-local static, empty until set, so `reached` does nothing by default.
std::function<void(const std::string&)>& step_hook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}
void reached(const std::string& step) {
  if (step_hook()) step_hook()(step);
}

}  // namespace

void remove_registration_leftovers(int bin_fd) {
  data::remove_dead_writer_folders(bin_fd, kStagingPrefix);
  data::remove_dead_temp_files(bin_fd);
}

Result<StagedWrappers> StagedWrappers::stage(int bin_fd, const fs::path& bin_dir,
                                             const std::vector<std::string>& commands,
                                             const std::string& wrapper, const WrapperRoots& roots,
                                             TakenNames taken) {
  StagedWrappers wrappers(bin_fd, bin_dir);
  remove_registration_leftovers(bin_fd);
  for (const auto& name : commands) {
    auto done = [&](const std::string& n) {
      return std::any_of(wrappers.staged_.begin(), wrappers.staged_.end(),
                         [&](const Staged& w) { return w.name == n; });
    };
    // A name given twice is staged once.
    if (done(name)) continue;
    const fs::path file = bin_dir / name;
    auto there = look_at_wrapper(bin_fd, name, roots);
    if (!there) return fail("写入 " + path_text(file) + " 失败: " + there.error());
    // Under `TakenNames::Refused` the whole staging fails; otherwise the name is noted once in
    // `kept_` and skipped.
    if (there->found == WrapperFile::Found::NotOurs) {
      if (taken == TakenNames::Refused) return fail(name_taken_text(name, file));
      const std::string kept = path_text(file) + ": 不是本程序写入的命令包装，已保留";
      if (std::find(wrappers.kept_.begin(), wrappers.kept_.end(), kept) == wrappers.kept_.end())
        wrappers.kept_.push_back(kept);
      continue;
    }
    // The staging folder is made only for the first wrapper actually staged.
    if (auto made = wrappers.make_folder(); !made) {
      return fail("写入 " + path_text(file) + " 失败: " + made.error());
    }
    // Not executable until it goes into place: what a killed registration leaves runs nowhere.
    auto temp = data::staged_file_at(wrappers.folder_->fd(), name, wrapper, kStagedMode,
                                     data::ExistingMode::Replace);
    if (!temp) return fail("写入 " + path_text(file) + " 失败: " + temp.error());
    // `judged` holds the status of the wrapper found ours, none when no file held the name.
    wrappers.staged_.push_back(
        {name, there->found == WrapperFile::Found::Ours ? std::optional(there->st) : std::nullopt,
         std::move(*temp)});
    reached("staged " + name);
  }
  return wrappers;
}

Status StagedWrappers::make_folder() {
  if (folder_) return {};
  ZV_TRY(folder, data::WriterFolder::create(bin_fd_, kStagingPrefix));
  folder_.emplace(std::move(folder));
  return {};
}

std::string StagedWrappers::kept_text() const {
  if (kept_.empty()) return "";
  std::string names;
  for (const auto& kept : kept_) names += (names.empty() ? "" : "; ") + kept;
  return "未重新注册: " + names;
}

Status StagedWrappers::place() {
  constexpr const char* kReplaced = "写入前已被替换，已保留";
  for (auto& wrapper : staged_) {
    reached("placing " + wrapper.name);
    auto placed = [&]() -> Status {
      // The mode it has in place, set the moment before: the rename alone makes it a command.
      if (::fchmod(wrapper.file.fd(), kWrapperMode) != 0) return fail(os_error_text(errno));
      // No file was there: the rename does not replace, so a file that appeared meanwhile is kept
      // and the placing fails.
      if (!wrapper.judged) {
        ZV_TRY(renamed, wrapper.file.rename_no_replace(wrapper.name, bin_fd_));
        if (!renamed) return fail(kReplaced);
        return {};
      }
      struct stat now;
      // Device and inode must still be those judged ours, the link itself not followed; a file
      // swapped in since is kept.
      if (::fstatat(bin_fd_, wrapper.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
          now.st_dev != wrapper.judged->st_dev || now.st_ino != wrapper.judged->st_ino) {
        return fail(kReplaced);
      }
      return wrapper.file.rename_to(wrapper.name, bin_fd_);
    }();
    // Placing stops at the first failure; wrappers already placed stay in bin.
    if (!placed) {
      return fail("写入 " + path_text(bin_dir_ / wrapper.name) + " 失败: " + placed.error());
    }
  }
  // Only after every wrapper is placed are the list and the staging folder dropped.
  staged_.clear();
  folder_.reset();
  return {};
}

void set_wrapper_step_hook(std::function<void(const std::string& step)> hook) {
  step_hook() = std::move(hook);
}

}  // namespace zv::shell
