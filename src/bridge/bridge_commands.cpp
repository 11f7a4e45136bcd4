#include "bridge/bridge_commands.hpp"

#include <vector>

#include "bridge/python_module_runner.hpp"
#include "core/utf8.hpp"
#include "data/paths.hpp"
#include "data/root_lease.hpp"

namespace zv::bridge {
namespace {

constexpr const char* kBridgeModule = "zelmorvin.velsario.bridge";
constexpr const char* kDefaultFeishuDomain = "feishu";

using Args = std::vector<std::string>;

Result<Text> run_bridge(const Text& venv_dir, const Args& args, const EnvPairs& env = {}) {
  return run_python_module_json(venv_dir, kBridgeModule, args, env);
}

// Runs a subcommand on a workspace folder: `<subcommand> --workspace-dir W <more...>`. The id
// is checked before any path is built from it. The run may write the workspace (skills, channel
// packages) and may wait on the network, so it holds the root in place as long work: a move is
// refused while it runs, and it never writes the old root.
Result<Text> run_on_workspace(const Text& venv_dir, const Text& subcommand,
                              const Text& workspace_id, Args more = {}) {
  ZV_TRY(lease, data::RootLease::for_long_work(data::LongWork::Bridge));
  ZV_TRY(dir, data::checked_workspace_dir(workspace_id));
  Args args{subcommand, "--workspace-dir", path_text(dir)};
  args.insert(args.end(), more.begin(), more.end());
  return run_bridge(venv_dir, args);
}

// An optional flag is passed with its value exactly when the value is present (empty included).
Args optional_flag(const char* flag, const OptText& value) {
  if (!value) return {};
  return {flag, *value};
}

Text feishu_domain(const OptText& domain) {
  return domain.value_or(kDefaultFeishuDomain);
}

}  // namespace

Result<Text> list_providers(const Text& venv_dir) {
  return run_bridge(venv_dir, {"list-providers"});
}

Result<Text> list_models(const Text& venv_dir, const Text& api_type, const Text& base_url,
                         const OptText& provider_slug, const Text& api_key) {
  Args args{"list-models", "--api-type", api_type, "--base-url", base_url};
  Args slug = optional_flag("--provider-slug", provider_slug);
  args.insert(args.end(), slug.begin(), slug.end());
  return run_bridge(venv_dir, args, {{"VELSARIO_API_KEY", api_key}});
}

Result<Text> list_skills(const Text& venv_dir, const Text& workspace_id) {
  return run_on_workspace(venv_dir, "list-skills", workspace_id);
}

Result<Text> install_skill(const Text& venv_dir, const Text& workspace_id, const Text& url) {
  return run_on_workspace(venv_dir, "install-skill", workspace_id, {"--url", url});
}

Result<Text> uninstall_skill(const Text& venv_dir, const Text& workspace_id,
                             const Text& skill_name) {
  return run_on_workspace(venv_dir, "uninstall-skill", workspace_id, {"--skill-name", skill_name});
}

Result<Text> get_skill_config(const Text& venv_dir, const Text& workspace_id,
                              const Text& skill_name) {
  return run_on_workspace(venv_dir, "get-skill-config", workspace_id, {"--skill-name", skill_name});
}

Result<Text> list_marketplace(const Text& venv_dir) {
  return run_bridge(venv_dir, {"list-marketplace"});
}

Result<Text> health_check_endpoint(const Text& venv_dir, const Text& workspace_id,
                                   const OptText& endpoint_name) {
  return run_on_workspace(venv_dir, "health-check-endpoint", workspace_id,
                          optional_flag("--endpoint-name", endpoint_name));
}

Result<Text> health_check_im(const Text& venv_dir, const Text& workspace_id,
                             const OptText& channel) {
  return run_on_workspace(venv_dir, "health-check-im", workspace_id,
                          optional_flag("--channel", channel));
}

Result<Text> ensure_channel_deps(const Text& venv_dir, const Text& workspace_id) {
  return run_on_workspace(venv_dir, "ensure-channel-deps", workspace_id);
}

Result<Text> feishu_onboard_start(const Text& venv_dir, const OptText& domain) {
  return run_bridge(venv_dir, {"feishu-onboard-start", "--domain", feishu_domain(domain)});
}

Result<Text> feishu_onboard_poll(const Text& venv_dir, const OptText& domain,
                                 const Text& device_code) {
  return run_bridge(venv_dir, {"feishu-onboard-poll", "--domain", feishu_domain(domain),
                               "--device-code", device_code});
}

Result<Text> feishu_validate(const Text& venv_dir, const Text& app_id, const Text& app_secret,
                             const OptText& domain) {
  return run_bridge(venv_dir, {"feishu-validate", "--app-id", app_id, "--app-secret", app_secret,
                               "--domain", feishu_domain(domain)});
}

Result<Text> wecom_onboard_start(const Text& venv_dir) {
  return run_bridge(venv_dir, {"wecom-onboard-start"});
}

Result<Text> wecom_onboard_poll(const Text& venv_dir, const Text& scode) {
  return run_bridge(venv_dir, {"wecom-onboard-poll", "--scode", scode});
}

Result<Text> qqbot_onboard_start(const Text& venv_dir) {
  return run_bridge(venv_dir, {"qqbot-onboard-start"});
}

Result<Text> qqbot_onboard_poll(const Text& venv_dir, const Text& session_id) {
  return run_bridge(venv_dir, {"qqbot-onboard-poll", "--session-id", session_id});
}

Result<Text> qqbot_onboard_poll_and_create(const Text& venv_dir, const Text& session_id) {
  return run_bridge(venv_dir, {"qqbot-onboard-poll-and-create", "--session-id", session_id});
}

Result<Text> qqbot_onboard_create(const Text& venv_dir) {
  return run_bridge(venv_dir, {"qqbot-onboard-create"});
}

Result<Text> qqbot_validate(const Text& venv_dir, const Text& app_id, const Text& app_secret) {
  return run_bridge(venv_dir, {"qqbot-validate", "--app-id", app_id, "--app-secret", app_secret});
}

Result<Text> wechat_onboard_start(const Text& venv_dir) {
  return run_bridge(venv_dir, {"wechat-onboard-start"});
}

Result<Text> wechat_onboard_poll(const Text& venv_dir, const Text& qrcode) {
  return run_bridge(venv_dir, {"wechat-onboard-poll", "--qrcode", qrcode});
}

}  // namespace zv::bridge
