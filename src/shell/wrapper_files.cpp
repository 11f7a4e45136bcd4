#include "shell/wrapper_files.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "core/regular_file.hpp"
#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/open_below.hpp"
#include "data/owned_places.hpp"
#include "data/path_checks.hpp"
#include "data/paths.hpp"
#include "shell/shell_quoting.hpp"

namespace zv::shell {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWrapperMark = "# Zelmorvin CLI wrapper - managed by Zelmorvin Desktop";
constexpr std::string_view kShebang = "#!/bin/sh";
// A wrapper is three short lines and a path: a larger file is none, and is never read whole
// when the folder is looked through.
constexpr uint64_t kWrapperCap = 64 << 10;

std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : separator) + part;
  return out;
}

// The line that runs `quoted_program` (quoted for the shell): the shipped server takes the
// backend's arguments itself, an interpreter runs the backend's module with them.
std::string exec_line(const fs::path& program, const std::string& quoted_program) {
  const bool is_server = program.filename() == "zelmorvin-server";
  return "exec " + quoted_program + (is_server ? "" : " -m zelmorvin.main") + " \"$@\"";
}

// The mark of a wrapper whose other lines are `first` and `third`: it covers them, so a copy
// with either changed carries a mark that is not its own.
std::string mark_for(std::string_view first, std::string_view third) {
  const std::string covered = std::string(first) + "\n" + std::string(third) + "\n";
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(covered.data()),
                     covered.size());
  char hex[2 * crypto_hash_sha256_BYTES + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return std::string(kWrapperMark) + " (sha256:" + hex + ")";
}

// The programs a registration chooses between (cli_backend_exe_path): a wrapper names one of them.
bool is_backend_program(const fs::path& program) {
  const fs::path name = program.filename();
  return name == "zelmorvin-server" || name == "python3" || name == "python";
}

// What an earlier version wrote for `program`: the mark alone on the second line, the program as
// text (bytes that are not UTF-8 replaced).
std::string earlier_wrapper_text(const fs::path& program) {
  return std::string(kShebang) + "\n" + std::string(kWrapperMark) + "\n" +
         exec_line(program, shell_quote(path_text(program))) + "\n";
}

// A folder a registration takes its program from (`base`, then `below` it), and the names it
// chooses there.
struct ProgramPlace {
  fs::path base;
  fs::path below;
  std::vector<const char*> names;
};
std::vector<ProgramPlace> program_places(const WrapperRoots& roots) {
  std::vector<ProgramPlace> places = {{data::bundled_backend_dir(), {}, {"zelmorvin-server"}}};
  for (const fs::path& root : roots) {
    places.push_back({root, fs::path(data::kVenvDirName) / "bin", {"python3", "python"}});
  }
  return places;
}

// Whether `program` is `name` in `place` with its base spelled otherwise: the folders below the
// base as the program names them, the base the same folder.
bool in_place_spelled_otherwise(const fs::path& program, const ProgramPlace& place,
                                const char* name) {
  if (program.filename() != name) return false;
  fs::path base = program.parent_path();
  std::vector<fs::path> below(place.below.begin(), place.below.end());
  for (auto part = below.rbegin(); part != below.rend(); ++part) {
    if (base.filename() != *part) return false;
    base = base.parent_path();
  }
  return data::same_folder(base, place.base);
}

// Whether `text` is exactly what an earlier version wrote for one of `roots`, whose program as
// the text names it is `named`: each program such a registration chose, as the root is spelled
// now, and the one named where it is that program with the root spelled otherwise then.
bool written_earlier_for(std::string_view text, const fs::path& named, const WrapperRoots& roots) {
  for (const auto& place : program_places(roots)) {
    for (const char* name : place.names) {
      if (text == earlier_wrapper_text(place.base / place.below / name)) return true;
      if (in_place_spelled_otherwise(named, place, name) && text == earlier_wrapper_text(named)) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

bool valid_command_name(const std::string& name) {
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

Result<std::string> wrapper_text(const fs::path& target) {
  // The target's bytes as they are: a shell script may hold any, and a folder named otherwise
  // would be another folder.
  ZV_TRY(program, shell_value(target.string()));
  const std::string third = exec_line(target, program);
  return std::string(kShebang) + "\n" + mark_for(kShebang, third) + "\n" + third + "\n";
}

std::optional<fs::path> wrapper_program(std::string_view text, const WrapperRoots& roots) {
  const std::string_view whole = text;
  std::string_view lines[3];
  for (auto& line : lines) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    line = text.substr(0, end);
    text.remove_prefix(end + 1);
  }
  if (!text.empty() || lines[0] != kShebang || !lines[2].starts_with("exec ")) return std::nullopt;
  auto program = shell_unquote_prefix(lines[2].substr(5));
  if (!program || !is_backend_program(program->text)) return std::nullopt;
  // This version's mark covers the other lines: the whole line as the program writes it for that
  // program, with its own mark.
  if (lines[1] != kWrapperMark) {
    if (lines[2] != exec_line(program->text, shell_quote(program->text)) ||
        lines[1] != mark_for(lines[0], lines[2])) {
      return std::nullopt;
    }
    return fs::path(program->text);
  }
  // The bare mark proves nothing of the rest: only what that version wrote for one of the roots
  // is the program's.
  if (!written_earlier_for(whole, program->text, roots)) return std::nullopt;
  return fs::path(program->text);
}

Result<WrapperFile> look_at_wrapper(int bin_fd, const std::string& name,
                                    const WrapperRoots& roots) {
  WrapperFile file;
  if (::fstatat(bin_fd, name.c_str(), &file.st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return file;
    return fail(os_error_text(errno));
  }
  file.found = WrapperFile::Found::NotOurs;
  if (!S_ISREG(file.st.st_mode) || static_cast<uint64_t>(file.st.st_size) > kWrapperCap) {
    return file;
  }
  // The program writes its wrappers readable by their owner: one its owner may not read is a
  // file the user made so, or another user's.
  if (::faccessat(bin_fd, name.c_str(), R_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 &&
      errno == EACCES) {
    return file;
  }
  ZV_TRY(fd, data::open_file_below(bin_fd, name));
  ZV_TRY(text, read_open_file(fd.get(), kWrapperCap));
  if (::fstat(fd.get(), &file.st) != 0) return fail(os_error_text(errno));
  if (auto program = wrapper_program(text, roots)) {
    file.found = WrapperFile::Found::Ours;
    file.program = std::move(*program);
  }
  return file;
}

bool OurWrapper::runs() const {
  return data::path_exists(program);
}

Result<std::vector<OurWrapper>> our_wrappers(int bin_fd, const WrapperRoots& roots) {
  std::vector<std::string> names;
  ZV_CHECK(data::for_each_name(bin_fd, [&](const char* name) {
    if (valid_command_name(name)) names.emplace_back(name);
  }));
  std::sort(names.begin(), names.end());
  std::vector<OurWrapper> ours;
  for (auto& name : names) {
    auto file = look_at_wrapper(bin_fd, name, roots);
    if (file && file->found == WrapperFile::Found::Ours)
      ours.push_back({std::move(name), file->st, std::move(file->program)});
  }
  return ours;
}

std::vector<OurWrapper> our_wrappers_in(const fs::path& bin_dir, const WrapperRoots& roots) {
  auto bin = data::open_dir(bin_dir, Links::Refuse);
  auto ours = bin ? our_wrappers(bin->get(), roots) : fail("");
  return ours ? std::move(*ours) : std::vector<OurWrapper>{};
}

std::vector<std::string> our_wrapper_names(const fs::path& bin_dir, const WrapperRoots& roots) {
  std::vector<std::string> names;
  for (const auto& wrapper : our_wrappers_in(bin_dir, roots)) names.push_back(wrapper.name);
  return names;
}

std::string name_taken_text(const std::string& name, const fs::path& file) {
  return "命令名 '" + name + "' 未注册: " + path_text(file) +
         " 不是本程序写入的命令包装（内容已被改动或是用户自己的文件），已保留。"
         "请换一个命令名，或先移走该文件";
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
