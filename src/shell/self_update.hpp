#pragma once
// Self-update: the release manifest from the configured endpoints, the version comparison, the
// download with progress, and the minisign check with the configured key. Nothing is installed
// unless the signature verifies.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/http_client.hpp"
#include "core/result.hpp"
#include "shell/update_manifest.hpp"

namespace zv::shell {

struct UpdaterSettings {
  // Tried in order until one answers a manifest; "{{current_version}}", "{{target}}" and
  // "{{arch}}" are filled in.
  std::vector<std::string> endpoints;
  std::string pubkey;  // the minisign public key (key file text, or that text in Base64)
  std::string current_version;
  std::string target = update_target();
  std::filesystem::path program;  // the file an update replaces
  // The package's download ends when it crawls below this.
  LowSpeedLimit download_low_speed = kDownloadLowSpeed;
};

// The newer release the endpoints offer; none when the offered version is not newer.
Result<std::optional<UpdateRelease>> check_for_update(const UpdaterSettings& settings);

struct DownloadProgress {
  std::function<void(std::optional<uint64_t> content_length)> started;
  std::function<void(uint64_t chunk_length)> chunk;
  std::function<void()> finished;
};

// The release's package, downloaded and verified against the configured key.
Result<std::string> download_update(const UpdaterSettings& settings, const UpdateRelease& release,
                                    const DownloadProgress& progress);

// Checks `package` against the release's signature with the configured key.
Status verify_update(const UpdaterSettings& settings, const UpdateRelease& release,
                     std::string_view package);

}  // namespace zv::shell
