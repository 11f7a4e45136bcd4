#include "data/onboarding_log.hpp"

#include <sys/stat.h>

#include "core/text.hpp"
#include "core/utf8.hpp"
#include "data/file_io.hpp"
#include "data/log_lines.hpp"
#include "data/owned_places.hpp"
#include "data/paths.hpp"
#include "data/real_dirs.hpp"
#include "data/root_lease.hpp"
#include "data/unix_time.hpp"

namespace zv::data {

namespace {

// Only files named like onboarding logs inside `<root>/logs` may be appended to, so the page
// cannot add lines to any other file of the user.
Status check_onboarding_log_path(const std::string& log_path) {
  std::error_code ec;
  fs::path path = fs::weakly_canonical(fs::path(log_path), ec);
  fs::path logs = fs::weakly_canonical(setup_logs_dir(), ec);
  std::string name = path.filename().string();
  if (log_path.empty() || path.parent_path() != logs || !starts_with(name, "onboarding-") ||
      !ends_with(name, ".log")) {
    return fail("not an onboarding log: " + log_path);
  }
  return {};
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
  ZV_CHECK(check_onboarding_log_path(log_path));
  struct stat st;
  if (::stat(log_path.c_str(), &st) != 0 || lines.empty()) return {};
  auto file = AppendFile::open(log_path, AppendFile::Mode::Existing);
  if (!file) return fail("append onboarding log failed: " + file.error());
  return append_log_lines(*file, lines);
}

}  // namespace zv::data
