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
// A manifest is a few lines of JSON and the release's notes.
constexpr uint64_t kMaxManifestBytes = 1ull << 20;
// The field of a signature's trusted comment that names the version the signature covers.
constexpr std::string_view kVersionField = "version:";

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
  request.max_body_bytes = kMaxManifestBytes;
  auto response = http_request(request);
  if (!response) return fail("update check failed: " + url + ": " + response.error());
  if (response->status < 200 || response->status >= 300)
    return fail("update check failed: " + url + " answered HTTP " +
                std::to_string(response->status));
  return parse_update_manifest(response->body, settings.target);
}

Result<SemVer> running_version(const UpdaterSettings& settings) {
  auto current = parse_semver(settings.current_version);
  if (!current)
    return fail("the application version is no semantic version: " + settings.current_version);
  return std::move(*current);
}

// A version text of the feed, as an error may show it.
std::string shown(std::string_view text) {
  return without_control_characters(text, Tab::Refused);
}

// The version the signature vouches for: the one "version:" field of its trusted comment, whose
// fields are separated by tabs or spaces.
Result<std::string> signed_version(std::string_view trusted_comment) {
  std::optional<std::string_view> found;
  for (size_t start = 0; start < trusted_comment.size();) {
    size_t end = trusted_comment.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = trusted_comment.size();
    std::string_view field = trusted_comment.substr(start, end - start);
    if (field.starts_with(kVersionField)) {
      if (found) return fail("the update's signature names more than one version");
      found = field.substr(kVersionField.size());
    }
    start = end + 1;
  }
  if (!found)
    return fail(
        "the update's signature does not name the version it covers (its trusted "
        "comment has no \"version:\" field)");
  if (!parse_semver(*found))
    return fail("the update's signature names an invalid version: " + shown(*found));
  return std::string(*found);
}

// The signature covers the announced version, and that version is newer than the running one.
Status check_signed_version(const UpdaterSettings& settings, const UpdateRelease& release,
                            const MinisignSignature& signature) {
  ZV_TRY(version, signed_version(signature.trusted_comment));
  if (without_leading_v(version) != without_leading_v(release.version))
    return fail("the package is signed as version " + version + ", not as the announced " +
                shown(release.version));
  ZV_TRY(current, running_version(settings));
  if (compare_semver(*parse_semver(version), current) <= 0)
    return fail("version " + version + " is not newer than the running " +
                settings.current_version);
  return {};
}

struct ReleaseSignature {
  MinisignPublicKey key;
  MinisignSignature signature;
};

Result<ReleaseSignature> release_signature(const UpdaterSettings& settings,
                                           const UpdateRelease& release) {
  ZV_TRY(key, parse_minisign_public_key(settings.pubkey));
  ZV_TRY(signature, parse_minisign_signature(release.signature));
  return ReleaseSignature{key, std::move(signature)};
}

// What the release's signature says before its package is at hand: made with the configured
// key, for the announced version.
Status verify_signed_release(const UpdaterSettings& settings, const UpdateRelease& release) {
  ZV_TRY(signed_release, release_signature(settings, release));
  ZV_CHECK(verify_minisign_trusted_comment(signed_release.key, signed_release.signature));
  return check_signed_version(settings, release, signed_release.signature);
}

// The same with the package: its contents are what was signed.
Status verify_signed_package(const UpdaterSettings& settings, const UpdateRelease& release,
                             std::string_view package) {
  ZV_TRY(signed_release, release_signature(settings, release));
  ZV_CHECK(verify_minisign(signed_release.key, signed_release.signature, package));
  return check_signed_version(settings, release, signed_release.signature);
}

Status refused(Status status) {
  if (!status) return fail("update refused: " + status.error());
  return status;
}

}  // namespace

Result<std::optional<UpdateRelease>> check_for_update(const UpdaterSettings& settings) {
  if (settings.endpoints.empty()) return fail("no update endpoint is configured");
  ZV_TRY(current, running_version(settings));
  std::string errors;
  for (const std::string& endpoint : settings.endpoints) {
    auto release = fetch_manifest(settings, endpoint_url(endpoint, settings));
    if (!release) {
      errors += (errors.empty() ? "" : "; ") + release.error();
      continue;
    }
    auto offered = parse_semver(release->version);
    if (!offered)
      return fail("the update manifest's version is invalid: " + shown(release->version));
    if (compare_semver(*offered, current) <= 0) return std::optional<UpdateRelease>();
    // A release its signature does not cover is no update: refused before any download.
    ZV_CHECK(refused(verify_signed_release(settings, *release)));
    return std::optional<UpdateRelease>(std::move(*release));
  }
  return fail(errors);
}

Status verify_update(const UpdaterSettings& settings, const UpdateRelease& release,
                     std::string_view package) {
  return refused(verify_signed_package(settings, release, package));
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
