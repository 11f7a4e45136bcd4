#include "bridge/downloads.hpp"

#include <optional>

#include "bridge/file_name.hpp"
#include "bridge/partial_download.hpp"
#include "bridge/relay_request.hpp"
#include "core/home.hpp"
#include "core/http_client.hpp"
#include "core/subprocess.hpp"
#include "core/utf8.hpp"
#include "data/http_status_text.hpp"
#include "data/output_path.hpp"
#include "data/path_checks.hpp"

namespace zv::bridge {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMaxDownloadBytes = uint64_t{1} << 30;

fs::path candidate(const fs::path& dir, const std::string& name, unsigned counter) {
  if (counter == 0) return dir / name;
  NameParts parts = split_name(name);
  std::string suffix = parts.extension ? "." + *parts.extension : "";
  return dir / (parts.stem + " (" + std::to_string(counter) + ")" + suffix);
}

// The first free candidate, counting from `counter` (0: the name itself).
fs::path free_download_path(const fs::path& dir, const std::string& name, unsigned& counter) {
  while (data::entry_exists(candidate(dir, name, counter))) ++counter;
  return candidate(dir, name, counter);
}

}  // namespace

HttpRequest download_request(const std::string& url) {
  HttpRequest http;
  http.url = url;
  http.use_proxy = false;
  http.head_timeout = kDownloadHeadTimeout;
  http.idle_timeout = kDownloadIdleTimeout;
  http.max_body_bytes = kMaxDownloadBytes;
  return http;
}

Result<std::string> download_file(const std::string& url, const std::string& filename) {
  auto name = last_component(filename);
  if (!name || name->find('\0') != std::string::npos) {
    return fail("Invalid file name: " + filename);
  }
  auto dir = downloads_dir();
  if (!dir) return fail("Cannot determine Downloads directory");
  // A Downloads folder set inside a data root gets no file in the program's places.
  ZV_CHECK(data::checked_output_path((*dir / *name).string(), "filename"));
  std::error_code ec;
  fs::create_directories(*dir, ec);
  if (ec) return fail("Cannot create Downloads dir: " + os_error_text(ec.value()));

  unsigned counter = 0;
  fs::path target = free_download_path(*dir, *name, counter);

  if (url_scheme(url).value_or("") != "http" && url_scheme(url).value_or("") != "https") {
    return fail("Download request failed: URL scheme is not allowed");
  }
  HttpRequest http = download_request(url);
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
        auto created = PartialDownload::create(*dir);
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
    target = free_download_path(*dir, *name, counter);
  }
}

}  // namespace zv::bridge
