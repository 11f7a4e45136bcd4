#pragma once
// The first-run contents of a workspace: `.env` header, identity files, persona files and the
// language-model endpoint file. The user and the backend own them once written.

#include <array>
#include <string_view>

namespace zv::data::templates {

struct NamedText {
  std::string_view file;
  std::string_view text;
};

extern const std::string_view kEnvHeader;
extern const std::string_view kSoul;
extern const std::string_view kAgent;
extern const std::string_view kUser;
extern const std::string_view kMemory;
extern const std::string_view kPolicies;
extern const std::array<NamedText, 2> kRuntimePrompts;  // agent.core.md, agent.tooling.md
extern const std::array<NamedText, 9> kPersonas;        // in the order they are written
extern const std::string_view kLlmEndpoints;

}  // namespace zv::data::templates
