#include "bridge/bridge_commands.hpp"

#include <filesystem>
#include <vector>

#include "bridge/private_temp_dir.hpp"
#include "bridge/python_module_runner.hpp"
#include "bridge/url_argument.hpp"
#include "data/masking/masking.hpp"
#include "data/paths.hpp"
#include "data/root_lease.hpp"

namespace zv::bridge {
namespace {

constexpr const char* kBridgeModule = "zelmorvin.velsario.bridge";
constexpr const char* kDefaultFeishuDomain = "feishu";
// Secrets travel in the child's environment: a command line is readable by every user.
constexpr const char* kApiKeyVariable = "VELSARIO_API_KEY";
constexpr const char* kAppSecretVariable = "VELSARIO_APP_SECRET";

using Args = std::vector<std::string>;
// The keys of an answer that hold what the command hands the page to keep or open.
using Delivered = std::vector<std::string_view>;

// Every text of the answer reaches the page through the one masker (see shown_answer), with the
// secrets the run was given, what of its links may be a credential and the values of the
// workspace it reads masked by value.
Result<Text> run_bridge(const Text& venv_dir, const Args& args, const ChildEnv& env = {},
                        const Delivered& delivered = {}) {
  ZV_TRY(answer, run_python_module_json(venv_dir, kBridgeModule, args, env));
  return shown_answer(answer, run_secrets(env.secret, env.known), delivered);
}

// A run given the link `link`, and the secrets `secret`.
ChildEnv with_link(const UrlArgument& link, EnvPairs secret = {}) {
  return {std::move(secret), link.env, link.secrets};
}

// "--flag=value": one argument, so a value that starts with "-" is never read as an option.
std::string flag(const char* name, const Text& value) {
  return std::string(name) + "=" + value;
}

// A path goes as its bytes (the bridge reads its arguments that way): its text for the page names
// another folder when it is not UTF-8.
std::string path_flag(const char* name, const std::filesystem::path& path) {
  return std::string(name) + "=" + path.native();
}

// An optional flag is passed with its value exactly when the value is present (empty included).
Args optional_flag(const char* name, const OptText& value) {
  if (!value) return {};
  return {flag(name, *value)};
}

// A run that only reads the workspace, and may wait on the network: it holds nothing. Its
// arguments: `<subcommand> --workspace-dir=W <more...>`, the workspace checked before any path is
// built from it.
Result<Text> read_workspace(const Text& venv_dir, const Text& subcommand, const Text& workspace_id,
                            const Args& more = {}, ChildEnv env = {}) {
  ZV_TRY(dir, data::checked_workspace_dir(workspace_id));
  Args args{subcommand, path_flag("--workspace-dir", dir)};
  args.insert(args.end(), more.begin(), more.end());
  const std::vector<std::string> stored = data::workspace_secret_values(dir);
  env.known.insert(env.known.end(), stored.begin(), stored.end());
  return run_bridge(venv_dir, args, env);
}

// A run that writes the workspace holds the root in place as long work: a move is refused while
// it runs, and it never writes the old root. The folder is named under the lease, so it is the
// root's in use.
Result<Text> write_workspace(const Text& venv_dir, const Text& subcommand, const Text& workspace_id,
                             const Args& more = {}, const ChildEnv& env = {}) {
  ZV_TRY(lease, data::RootLease::for_long_work(data::LongWork::Bridge));
  return read_workspace(venv_dir, subcommand, workspace_id, more, env);
}

Result<UrlArgument> feishu_domain(const OptText& domain) {
  return url_argument("domain", domain.value_or(kDefaultFeishuDomain));
}

}  // namespace

Result<Text> list_providers(const Text& venv_dir) {
  return run_bridge(venv_dir, {"list-providers"});
}

Result<Text> list_models(const Text& venv_dir, const Text& api_type, const Text& base_url,
                         const OptText& provider_slug, const Text& api_key) {
  ZV_TRY(url, url_argument("base-url", base_url));
  Args args{"list-models", flag("--api-type", api_type)};
  Args slug = optional_flag("--provider-slug", provider_slug);
  args.insert(args.end(), slug.begin(), slug.end());
  return run_bridge(venv_dir, args, with_link(url, {{kApiKeyVariable, api_key}}));
}

Result<Text> list_skills(const Text& venv_dir, const Text& workspace_id) {
  return read_workspace(venv_dir, "list-skills", workspace_id);
}

Result<Text> install_skill(const Text& venv_dir, const Text& workspace_id, const Text& url) {
  ZV_CHECK(data::checked_workspace_dir(workspace_id));
  ZV_TRY(source, url_argument("url", url));
  // The download needs nothing of the data root, so a move may run meanwhile; only the placing
  // of what it fetched holds the root.
  ZV_TRY(download, PrivateTempDir::create("zelmorvin-skill-"));
  ZV_CHECK(run_bridge(venv_dir, {"install-skill", path_flag("--download-to", download.path())},
                      with_link(source)));
  return write_workspace(venv_dir, "install-skill", workspace_id,
                         {path_flag("--downloaded", download.path())}, with_link(source));
}

Result<Text> uninstall_skill(const Text& venv_dir, const Text& workspace_id,
                             const Text& skill_name) {
  return write_workspace(venv_dir, "uninstall-skill", workspace_id,
                         {flag("--skill-name", skill_name)});
}

Result<Text> get_skill_config(const Text& venv_dir, const Text& workspace_id,
                              const Text& skill_name) {
  return read_workspace(venv_dir, "get-skill-config", workspace_id,
                        {flag("--skill-name", skill_name)});
}

Result<Text> list_marketplace(const Text& venv_dir) {
  return run_bridge(venv_dir, {"list-marketplace"});
}

Result<Text> health_check_endpoint(const Text& venv_dir, const Text& workspace_id,
                                   const OptText& endpoint_name) {
  return read_workspace(venv_dir, "health-check-endpoint", workspace_id,
                        optional_flag("--endpoint-name", endpoint_name));
}

Result<Text> health_check_im(const Text& venv_dir, const Text& workspace_id,
                             const OptText& channel) {
  return read_workspace(venv_dir, "health-check-im", workspace_id,
                        optional_flag("--channel", channel));
}

Result<Text> ensure_channel_deps(const Text& venv_dir, const Text& workspace_id) {
  return write_workspace(venv_dir, "ensure-channel-deps", workspace_id);
}

Result<Text> feishu_onboard_start(const Text& venv_dir, const OptText& domain) {
  ZV_TRY(place, feishu_domain(domain));
  return run_bridge(venv_dir, {"feishu-onboard-start"}, with_link(place),
                    {"device_code", "verification_uri"});
}

Result<Text> feishu_onboard_poll(const Text& venv_dir, const OptText& domain,
                                 const Text& device_code) {
  ZV_TRY(place, feishu_domain(domain));
  return run_bridge(venv_dir, {"feishu-onboard-poll", flag("--device-code", device_code)},
                    with_link(place), {"app_id", "app_secret"});
}

Result<Text> feishu_validate(const Text& venv_dir, const Text& app_id, const Text& app_secret,
                             const OptText& domain) {
  ZV_TRY(place, feishu_domain(domain));
  return run_bridge(venv_dir, {"feishu-validate", flag("--app-id", app_id)},
                    with_link(place, {{kAppSecretVariable, app_secret}}));
}

Result<Text> wecom_onboard_start(const Text& venv_dir) {
  return run_bridge(venv_dir, {"wecom-onboard-start"}, {}, {"auth_url", "scode"});
}

Result<Text> wecom_onboard_poll(const Text& venv_dir, const Text& scode) {
  return run_bridge(venv_dir, {"wecom-onboard-poll", flag("--scode", scode)}, {},
                    {"bot_id", "secret"});
}

Result<Text> qqbot_onboard_start(const Text& venv_dir) {
  return run_bridge(venv_dir, {"qqbot-onboard-start"}, {}, {"session_id", "qr_url"});
}

Result<Text> qqbot_onboard_poll(const Text& venv_dir, const Text& session_id) {
  return run_bridge(venv_dir, {"qqbot-onboard-poll", flag("--session-id", session_id)}, {},
                    {"developer_id"});
}

Result<Text> qqbot_onboard_poll_and_create(const Text& venv_dir, const Text& session_id) {
  return run_bridge(venv_dir, {"qqbot-onboard-poll-and-create", flag("--session-id", session_id)},
                    {}, {"app_id", "app_secret"});
}

Result<Text> qqbot_onboard_create(const Text& venv_dir) {
  return run_bridge(venv_dir, {"qqbot-onboard-create"});
}

Result<Text> qqbot_validate(const Text& venv_dir, const Text& app_id, const Text& app_secret) {
  return run_bridge(venv_dir, {"qqbot-validate", flag("--app-id", app_id)},
                    {{{kAppSecretVariable, app_secret}}});
}

Result<Text> wechat_onboard_start(const Text& venv_dir) {
  return run_bridge(venv_dir, {"wechat-onboard-start"}, {}, {"qrcode", "qrcode_url"});
}

Result<Text> wechat_onboard_poll(const Text& venv_dir, const Text& qrcode) {
  return run_bridge(venv_dir, {"wechat-onboard-poll", flag("--qrcode", qrcode)}, {}, {"token"});
}

}  // namespace zv::bridge
