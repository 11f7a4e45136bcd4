#pragma once
// What the page may hand to pip: plain requirements only, and an index whose host is trusted
// only when it is plain http and whose credentials never reach pip's command line.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/subprocess.hpp"

namespace zv::runtime {

// The index pip installs from when the caller names none.
inline constexpr const char* kDefaultPipIndex = "https://mirrors.aliyun.com/pypi/simple/";

// A requirement made of a name, optional extras and optional version specifiers
// ("zelmorvin", "zelmorvin[extra]>=1.0,<2"). Options, paths, URLs and markers are refused.
Status check_plain_requirement(std::string_view spec);

// A bare distribution name, as `pip uninstall` takes it.
Status check_package_name(std::string_view name);

// The host[:port] to pass as --trusted-host, without the userinfo: only for a plain-http index
// (certificate checks of https indexes are never switched off); none otherwise.
std::optional<std::string> trusted_host_for_index(std::string_view index_url);

// Names the index to pip: "-i <index>" on its command line, but when the address carries a
// credential (anything the log masker hides: userinfo, a token in the query ...) PIP_INDEX_URL
// in the child's environment instead, which only the same user can read, where every local
// user can read a command line; then "--trusted-host <host>" as trusted_host_for_index says.
void add_index(SpawnOptions& command, const std::string& index_url);

}  // namespace zv::runtime
