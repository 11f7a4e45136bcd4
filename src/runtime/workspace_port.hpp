#pragma once
// The port a workspace's backend answers on, from the workspace's .env.

#include <cstdint>
#include <optional>
#include <string>

namespace zv::runtime {

inline constexpr uint16_t kDefaultApiPort = 18900;

// The first `API_PORT=` line read as a port; none when there is no such line or it is no number.
std::optional<uint16_t> read_workspace_api_port(const std::string& workspace_id);

}  // namespace zv::runtime
