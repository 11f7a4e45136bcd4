#pragma once
// A page of another origin shown in a frame of ours: the backend's documentation, on the local
// backend's port in use or on a connected remote server. The policy of our own pages admits no
// backend address, and WebKit fixes a document's policy when it loads, while the address the page
// uses changes as it runs (a workspace on another port, a remote server). So each such frame is a
// document of its own, app://localhost/__shell/frame?src=URL[&title=TEXT], served with a policy
// that admits exactly the origin of URL: the origin the page uses at that moment, nothing wider.

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace zv::platform {

inline constexpr std::string_view kOutsideFramePath = "/__shell/frame";

struct FrameDocument {
  std::string html;
  std::string csp;
};

// The frame document for the query of a request to kOutsideFramePath. Refused unless `src` is an
// http(s) URL with a host name or an IPv4 address and without user information.
Result<FrameDocument> outside_frame_document(std::string_view query);

}  // namespace zv::platform
