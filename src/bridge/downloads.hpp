#pragma once
// Saving a URL into the user's Downloads folder, never over an existing file.

#include <chrono>
#include <string>

#include "core/http_client.hpp"
#include "core/result.hpp"

namespace zv::bridge {

// A download may take as long as it needs while data flows; it ends when the head is late, the
// body stalls or crawls (kDownloadLowSpeed).
inline constexpr std::chrono::seconds kDownloadHeadTimeout{30};
inline constexpr std::chrono::seconds kDownloadIdleTimeout{30};

// The request for `url`: its head, its pauses and its speed are limited, not its length; the
// body to 1 GiB (it goes to disk, so this bounds the disk a peer can fill, not memory).
HttpRequest download_request(const std::string& url,
                             const LowSpeedLimit& low_speed = kDownloadLowSpeed);

// The saved file's path as text. The name is reduced to its last path component (an empty
// or dot name is refused); a taken name becomes "stem (1).ext", "stem (2).ext", ... The body
// is written to disk as it arrives (1 GiB at most) and appears under its name only complete.
Result<std::string> download_file(const std::string& url, const std::string& filename,
                                  const LowSpeedLimit& low_speed = kDownloadLowSpeed);

}  // namespace zv::bridge
