#pragma once
// Work the local backend can do for us: a JSON POST to its API on the loopback port.

#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/result.hpp"

namespace zv::data {

// POSTs `body` to http://127.0.0.1:<port><path> (no proxy, `timeout_secs` for the whole
// request). None when the request could not be sent or no answer came: the caller then does
// the work itself. A 2xx answer gives its JSON ("<parse_prefix>: <parser error>" when it is
// not JSON, cannot be read or passes kMaxHeldBodyBytes); any other status fails with
// "Backend returned <status>: <body>" (the body empty when it cannot be read).
std::optional<Result<Json>> post_to_local_backend(uint16_t port, const std::string& path,
                                                  const Json& body, long timeout_secs,
                                                  const std::string& parse_prefix);

}  // namespace zv::data
