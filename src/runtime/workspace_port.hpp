#pragma once
// The port a workspace's backend answers on, from the workspace's .env.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv::runtime {

inline constexpr uint16_t kDefaultApiPort = 18900;

// The workspace's backend port in its .env text (the page's reader follows the same rule): the
// first line that, trimmed, starts with "API_PORT=" decides; its rest, trimmed, is the port when
// it is decimal digits (one leading "+" and leading zeros allowed) worth 1 to 65535. Any other
// value, and no such line, gives none: the backend listens on the default then.
std::optional<uint16_t> api_port_in_env_text(std::string_view text);

// `api_port_in_env_text` of the workspace's .env; none when it has none or cannot be read.
std::optional<uint16_t> read_workspace_api_port(const std::string& workspace_id);

}  // namespace zv::runtime
