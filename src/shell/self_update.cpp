#include "shell/self_update.hpp"

#include <chrono>

#include "core/http_client.hpp"
#include "core/text.hpp"
#include "shell/minisign.hpp"
#include "shell/semver.hpp"

namespace zv::shell {
namespace {

using namespace std::chrono_literals;

// A program package is tens of megabytes; anything past this is not one.
constexpr uint64_t kMaxPackageBytes = 1ull << 30;
// A download may take long, but neither stall nor crawl: the head has the client's own limit,
// the body this and the settings' low-speed limit.
constexpr auto kDownloadIdleTimeout = 60s;

std::string endpoint_url(std::string url, const UpdaterSettings& settings) {
  std::string arch = settings.target.substr(settings.target.find('-') + 1);
  replace_all(url, "{{current_version}}", settings.current_version);
  replace_all(url, "{{target}}", "linux");
  replace_all(url, "{{arch}}", arch);
  return url;
}

Status http_or_https(const std::string& url, const char* what) {
  auto scheme = url_scheme(url);
  if (scheme != "http" && scheme != "https")
    return fail(std::string(what) + " must be an http or https URL: " + url);
  return {};
}

Result<UpdateRelease> fetch_manifest(const UpdaterSettings& settings, const std::string& url) {
  ZV_CHECK(http_or_https(url, "the update endpoint"));
  HttpRequest request;
  request.url = url;
  request.headers = {{"Accept", "application/json"}};
  request.timeout = 30s;
  request.connect_timeout = 10s;
  auto response = http_request(request);
  if (!response) return fail("update check failed: " + url + ": " + response.error());
  if (response->status < 200 || response->status >= 300)
    return fail("update check failed: " + url + " answered HTTP " +
                std::to_string(response->status));
  return parse_update_manifest(response->body, settings.target);
}

}  // namespace

Result<std::optional<UpdateRelease>> check_for_update(const UpdaterSettings& settings) {
  if (settings.endpoints.empty()) return fail("no update endpoint is configured");
  auto current = parse_semver(settings.current_version);
  if (!current)
    return fail("the application version is no semantic version: " + settings.current_version);
  std::string errors;
  for (const std::string& endpoint : settings.endpoints) {
    auto release = fetch_manifest(settings, endpoint_url(endpoint, settings));
    if (!release) {
      errors += (errors.empty() ? "" : "; ") + release.error();
      continue;
    }
    auto offered = parse_semver(release->version);
    if (!offered) return fail("the update manifest's version is invalid: " + release->version);
    if (compare_semver(*offered, *current) <= 0) return std::optional<UpdateRelease>();
    return std::optional<UpdateRelease>(std::move(*release));
  }
  return fail(errors);
}

Status verify_update(const UpdaterSettings& settings, const UpdateRelease& release,
                     std::string_view package) {
  auto key = parse_minisign_public_key(settings.pubkey);
  if (!key) return fail("update refused: " + key.error());
  auto signature = parse_minisign_signature(release.signature);
  if (!signature) return fail("update refused: " + signature.error());
  if (auto verified = verify_minisign(*key, *signature, package); !verified)
    return fail("update refused: " + verified.error());
  return {};
}

Result<std::string> download_update(const UpdaterSettings& settings, const UpdateRelease& release,
                                    const DownloadProgress& progress) {
  ZV_CHECK(http_or_https(release.url, "the update download"));
  HttpRequest request;
  request.url = release.url;
  request.headers = {{"Accept", "application/octet-stream"}};
  request.connect_timeout = 30s;
  request.idle_timeout = kDownloadIdleTimeout;
  request.low_speed = settings.download_low_speed;
  request.max_body_bytes = kMaxPackageBytes;
  std::string package;
  auto response = http_request_streaming(
      request,
      [&](const HttpResponse& head) {
        if (head.status < 200 || head.status >= 300) return false;
        if (progress.started) progress.started(content_length(head));
        return true;
      },
      [&](std::string_view chunk) {
        package.append(chunk);
        if (progress.chunk) progress.chunk(chunk.size());
        return true;
      });
  if (!response) return fail("update download failed: " + response.error());
  if (response->status < 200 || response->status >= 300)
    return fail("update download failed: " + release.url + " answered HTTP " +
                std::to_string(response->status));
  if (progress.finished) progress.finished();
  ZV_CHECK(verify_update(settings, release, package));
  return package;
}

}  // namespace zv::shell
