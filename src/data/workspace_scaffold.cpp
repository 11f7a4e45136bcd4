#include "data/workspace_scaffold.hpp"

#include <string>

#include "data/file_io.hpp"
#include "data/owned_places.hpp"
#include "data/real_dirs.hpp"
#include "data/workspace_templates.hpp"

namespace zv::data {

namespace {

// `what` is the folder's path relative to the workspace; every folder on the way is a real one,
// so no template lands outside the workspace.
Status make_dir(const fs::path& workspace, std::string_view what) {
  if (auto st = real_dir_below(workspace, what); !st) {
    return fail("create " + std::string(what) + " dir failed: " + st.error());
  }
  return {};
}

// `name` is the path shown in the error, relative to the workspace.
Status make_file(const fs::path& dir, std::string_view name, std::string_view text,
                 unsigned mode = 0666) {
  fs::path path = dir / name;
  std::error_code ec;
  if (fs::exists(path, ec)) return {};
  if (auto written = write_new_file(path, text, mode); !written) {
    return fail("write " + std::string(name) + " failed: " + written.error());
  }
  return {};
}

}  // namespace

Status ensure_workspace_scaffold(const fs::path& dir) {
  using namespace templates;
  ZV_CHECK(make_dir(dir, "data"));
  ZV_CHECK(make_dir(dir, kIdentityDirName));
  // The .env carries API keys: owner only.
  ZV_CHECK(make_file(dir, kEnvFileName, kEnvHeader, 0600));
  ZV_CHECK(make_file(dir, "identity/SOUL.md", kSoul));
  ZV_CHECK(make_file(dir, "identity/AGENT.md", kAgent));
  ZV_CHECK(make_file(dir, "identity/USER.md", kUser));
  ZV_CHECK(make_file(dir, "identity/MEMORY.md", kMemory));
  ZV_CHECK(make_dir(dir, "identity/personas"));
  for (const auto& persona : kPersonas) {
    ZV_CHECK(make_file(dir, "identity/personas/" + std::string(persona.file), persona.text));
  }
  ZV_CHECK(make_dir(dir, "identity/prompts"));
  ZV_CHECK(make_file(dir, "identity/prompts/policies.md", kPolicies));
  ZV_CHECK(make_dir(dir, "identity/runtime"));
  for (const auto& prompt : kRuntimePrompts) {
    ZV_CHECK(make_file(dir, "identity/runtime/" + std::string(prompt.file), prompt.text));
  }
  ZV_CHECK(make_file(dir, "data/llm_endpoints.json", kLlmEndpoints));
  return {};
}

}  // namespace zv::data
