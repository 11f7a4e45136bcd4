#include "bridge/downloads.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>

#include "bridge/file_name.hpp"
#include "bridge/partial_download.hpp"
#include "bridge/relay_request.hpp"
#include "core/home.hpp"
#include "core/http_client.hpp"
#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/destination.hpp"
#include "data/http_status_text.hpp"

namespace zv::bridge {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMaxDownloadBytes = uint64_t{1} << 30;

std::string candidate(const std::string& name, unsigned counter) {
  if (counter == 0) return name;
  NameParts parts = split_name(name);
  std::string suffix = parts.extension ? "." + *parts.extension : "";
  return parts.stem + " (" + std::to_string(counter) + ")" + suffix;
}

// The first name free in the open folder `dir_fd` (a link counts as taken), counting from
// `counter` (0: the name itself).
std::string free_download_name(int dir_fd, const std::string& name, unsigned& counter) {
  struct stat st;
  while (::fstatat(dir_fd, candidate(name, counter).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    ++counter;
  }
  return candidate(name, counter);
}

}  // namespace

HttpRequest download_request(const std::string& url, const LowSpeedLimit& low_speed) {
  HttpRequest http;
  http.url = url;
  http.use_proxy = false;
  http.head_timeout = kDownloadHeadTimeout;
  http.idle_timeout = kDownloadIdleTimeout;
  http.low_speed = low_speed;
  http.max_body_bytes = kMaxDownloadBytes;
  return http;
}

Result<std::string> download_file(const std::string& url, const std::string& filename,
                                  const LowSpeedLimit& low_speed) {
  auto name = last_component(filename);
  if (!name || name->find('\0') != std::string::npos) {
    return fail("Invalid file name: " + filename);
  }
  auto dir = downloads_dir();
  if (!dir) return fail("Cannot determine Downloads directory");
  // A Downloads folder set inside a data root gets no file in the program's places. The file
  // is only ever given a free name, so a link there is a taken name, never followed.
  ZV_TRY(dest, data::Destination::file((*dir / *name).string(), "filename", Links::Refuse));
  if (auto made = dest.make_folder(); !made) {
    return fail("Cannot create Downloads dir: " + made.error());
  }

  unsigned counter = 0;
  fs::path target = *dir / free_download_name(dest.folder_fd(), *name, counter);

  if (url_scheme(url).value_or("") != "http" && url_scheme(url).value_or("") != "https") {
    return fail("Download request failed: URL scheme is not allowed");
  }
  HttpRequest http = download_request(url, low_speed);
  // The body goes straight to a file of its own: nothing of it is held in memory, and the
  // user's name is given only to a complete file.
  bool head_received = false;
  std::optional<PartialDownload> file;
  std::optional<std::string> write_error;
  auto response = http_request_streaming(
      http,
      [&](const HttpResponse& head) {
        head_received = true;
        if (!is_success_status(head.status)) return false;
        auto created = PartialDownload::create(dest);
        if (!created) {
          write_error = created.error();
          return false;
        }
        file.emplace(std::move(*created));
        return true;
      },
      [&](std::string_view chunk) {
        auto written = file->write(chunk);
        if (!written) write_error = written.error();
        return written.ok();
      });
  if (write_error) return fail("Failed to write file: " + *write_error);
  if (!response) {
    if (head_received) return fail("Failed to read response body: " + response.error());
    return fail("Download request failed: " + response.error());
  }
  if (!is_success_status(response->status)) {
    return fail("Download failed with status " + data::http_status_text(response->status));
  }

  // A file that appeared under the chosen name meanwhile is kept: take the next free name.
  for (;;) {
    auto published = file->publish(target);
    if (!published) return fail("Failed to write file: " + published.error());
    if (*published) return path_text(target);
    ++counter;
    target = *dir / free_download_name(dest.folder_fd(), *name, counter);
  }
}

}  // namespace zv::bridge
