#include "shell/wrapper_files.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "core/regular_file.hpp"
#include "core/subprocess.hpp"
#include "data/open_below.hpp"
#include "shell/shell_quoting.hpp"

namespace zv::shell {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWrapperMark = "# Zelmorvin CLI wrapper - managed by Zelmorvin Desktop";
// A wrapper is three short lines and a path: a larger file is none, and is never read whole
// when the folder is looked through.
constexpr uint64_t kWrapperCap = 64 << 10;

std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : separator) + part;
  return out;
}

}  // namespace

bool valid_command_name(const std::string& name) {
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

Result<std::string> wrapper_text(const fs::path& target) {
  const bool is_server = target.filename() == "zelmorvin-server";
  // The target's bytes as they are: a shell script may hold any, and a folder named otherwise
  // would be another folder.
  ZV_TRY(program, shell_value(target.string()));
  return "#!/bin/sh\n" + std::string(kWrapperMark) + "\nexec " + program +
         (is_server ? "" : " -m zelmorvin.main") + " \"$@\"\n";
}

Result<WrapperFile> look_at_wrapper(int bin_fd, const std::string& name) {
  WrapperFile file;
  if (::fstatat(bin_fd, name.c_str(), &file.st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return file;
    return fail(os_error_text(errno));
  }
  file.found = WrapperFile::Found::NotOurs;
  if (!S_ISREG(file.st.st_mode) || static_cast<uint64_t>(file.st.st_size) > kWrapperCap) {
    return file;
  }
  ZV_TRY(fd, data::open_file_below(bin_fd, name));
  ZV_TRY(text, read_open_file(fd.get(), kWrapperCap));
  if (::fstat(fd.get(), &file.st) != 0) return fail(os_error_text(errno));
  size_t first_end = text.find('\n');
  if (first_end == std::string::npos) return file;
  std::string_view second = std::string_view(text).substr(first_end + 1);
  if (second.substr(0, second.find('\n')) == kWrapperMark) file.found = WrapperFile::Found::Ours;
  return file;
}

Result<std::vector<OurWrapper>> our_wrappers(int bin_fd) {
  std::vector<std::string> names;
  ZV_CHECK(data::for_each_name(bin_fd, [&](const char* name) {
    if (valid_command_name(name)) names.emplace_back(name);
  }));
  std::sort(names.begin(), names.end());
  std::vector<OurWrapper> ours;
  for (auto& name : names) {
    auto file = look_at_wrapper(bin_fd, name);
    if (file && file->found == WrapperFile::Found::Ours)
      ours.push_back({std::move(name), file->st});
  }
  return ours;
}

std::vector<std::string> our_wrapper_names(const fs::path& bin_dir) {
  std::vector<std::string> names;
  auto bin = data::open_dir(bin_dir, Links::Refuse);
  auto ours = bin ? our_wrappers(bin->get()) : fail("");
  for (const auto& wrapper : ours ? *ours : std::vector<OurWrapper>{})
    names.push_back(wrapper.name);
  return names;
}

data::EntryJudge only_this_entry(const struct stat& st) {
  return data::only_entry(st.st_dev, st.st_ino, "删除前已被替换，已保留");
}

std::string removed_and_kept(const std::vector<std::string>& removed,
                             const std::vector<std::string>& kept) {
  return (removed.empty() ? "" : " (已删除: " + joined(removed, ", ") + ")") +
         (kept.empty() ? "" : " (已保留: " + joined(kept, "; ") + ")");
}

}  // namespace zv::shell
