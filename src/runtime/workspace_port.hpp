#pragma once
// The port a workspace's backend answers on, from the workspace's .env.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv::runtime {

inline constexpr uint16_t kDefaultApiPort = 18900;

// `API_PORT` as the backend reads its .env (the page's reader follows the same rule): a byte
// order mark at the start is ignored; lines end at LF, CR LF or CR; a line may start with
// `export `, put blanks around "=", quote the key in single quotes and the value in single or
// double quotes, and end in a "#" comment (after a blank when the value is unquoted); a line the
// backend cannot read assigns nothing, and the last assignment decides. Its value is the port
// when it is decimal digits (leading zeros and one "+" allowed) worth 1 to 65535; any other
// value, and none at all, means no port: the backend listens on the default then.
std::optional<uint16_t> api_port_in_env_text(std::string_view text);

// `api_port_in_env_text` of the workspace's .env; none when it has none or cannot be read.
std::optional<uint16_t> read_workspace_api_port(const std::string& workspace_id);

}  // namespace zv::runtime
