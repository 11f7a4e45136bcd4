#pragma once
// Argument decoding: each argument is the payload member named by its key, converted to its
// kind with the error texts the page relies on.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "data/env_editor.hpp"
#include "shell/command.hpp"

namespace zv::shell {

// Decoded straight into the editor's own record: a large edit is held once.
using EnvEntry = data::EnvEntry;

Result<std::string> arg_text(const Call& call, const char* key);
Result<std::optional<std::string>> arg_opt_text(const Call& call, const char* key);
Result<bool> arg_bool(const Call& call, const char* key);
Result<uint16_t> arg_u16(const Call& call, const char* key);
Result<std::optional<uint64_t>> arg_opt_u64(const Call& call, const char* key);
Result<std::vector<std::string>> arg_text_list(const Call& call, const char* key);
Result<std::vector<EnvEntry>> arg_env_entries(const Call& call, const char* key);
Result<std::optional<std::map<std::string, std::string>>> arg_opt_text_map(const Call& call,
                                                                           const char* key);
// A channel the page opened for this call; the error is not wrapped.
Result<uint32_t> arg_channel(const Call& call, const char* key);

// The JSON reader's description of a value ("string \"abc\"", "integer `5`", "sequence", ...).
std::string describe_json_value(const Json& value);

}  // namespace zv::shell
