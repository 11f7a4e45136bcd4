#include "data/onboarding_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/file_io.hpp"
#include "data/masking/masking.hpp"
#include "data/owned_identity.hpp"
#include "data/owned_places.hpp"
#include "data/paths.hpp"
#include "data/real_dirs.hpp"
#include "data/root_lease.hpp"
#include "data/unix_time.hpp"

namespace zv::data {

namespace {

// Only files named like onboarding logs inside `<root>/logs` may be appended to, so the page
// cannot add lines to any other file of the user. The path is walked (a link in the log's own
// place to where it leads) and judged by the folder the walk reached, which is then the one
// written in.
Result<WalkedPath> walked_onboarding_log(const std::string& log_path) {
  const Error refused = fail("not an onboarding log: " + log_path);
  if (!fs::path(log_path).is_absolute()) return refused;
  WalkedPath log = walk_path(log_path, PathKind::File);
  const WalkedPath logs = walk_path(setup_logs_dir(), PathKind::Folder);
  if (log.error || log.kernel_tree || logs.error || !log.last.starts_with(kOnboardingLogPrefix) ||
      !log.last.ends_with(kLogSuffix)) {
    return refused;
  }
  // A logs folder that is not there yet holds no log; one that is there is the folder walked to.
  if (!log.missing.empty() || !logs.missing.empty()) {
    if (log.place().parent_path() != logs.place()) return refused;
    return log;
  }
  const auto folder = identity_of(log.folder.get());
  if (!folder || folder != identity_of(logs.folder.get())) return refused;
  return log;
}

}  // namespace

std::string onboarding_log_label(const std::string& date_label) {
  if (date_label.empty()) return std::to_string(unix_seconds());
  std::string label;
  for (unsigned char c : date_label) {
    bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (keep) {
      label += static_cast<char>(c);
    } else if ((c & 0xC0) != 0x80) {  // one "_" per character, not per byte
      label += '_';
    }
  }
  return label;
}

Result<std::string> start_onboarding_log(const std::string& date_label) {
  auto dir = real_dir_under_root(kLogsDirName);
  if (!dir) return fail("create logs dir failed: " + dir.error());
  fs::path path = *dir / (kOnboardingLogPrefix + onboarding_log_label(date_label) + kLogSuffix);
  auto file = AppendFile::open(path, AppendFile::Mode::Truncate);
  if (!file) return fail("open onboarding log failed: " + file.error());
  if (auto st = file->write(log_line("Zelmorvin 安装配置日志 开始于 " + date_label) + "\n"); !st) {
    return fail("write onboarding log header failed: " + st.error());
  }
  return path_text(path);
}

Status append_onboarding_log(const std::string& log_path, const std::string& line) {
  return append_onboarding_log_lines(log_path, {line});
}

Status append_onboarding_log_lines(const std::string& log_path,
                                   const std::vector<std::string>& lines) {
  // Taken before the logs folder is resolved: the file checked is the one written.
  ZV_TRY(lease, RootLease::for_writer());
  ZV_TRY(log, walked_onboarding_log(log_path));
  struct stat st;
  if (!log.missing.empty() || lines.empty() ||
      ::fstatat(log.folder.get(), log.last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return {};
  }
  auto file = AppendFile::open_at(log.folder.get(), log.last, AppendFile::Mode::Existing);
  if (!file) return fail("append onboarding log failed: " + file.error());
  return append_log_lines(*file, lines);
}

}  // namespace zv::data
