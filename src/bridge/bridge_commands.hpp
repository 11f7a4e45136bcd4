#pragma once
// The operations behind the bridge commands: each runs the backend's bridge module, answering
// its output text unparsed (the page parses it). Every value goes as one "--flag=value" argument,
// but secrets and links only in the child's environment: keys, app secrets, and every link the
// user typed, whole (bridge/url_argument.hpp). Blocking: run on the blocking pool.

#include <optional>
#include <string>

#include "core/result.hpp"

namespace zv::bridge {

using Text = std::string;
using OptText = std::optional<std::string>;

Result<Text> list_providers(const Text& venv_dir);
// The key travels only in the child's environment, never on its command line.
Result<Text> list_models(const Text& venv_dir, const Text& api_type, const Text& base_url,
                         const OptText& provider_slug, const Text& api_key);
Result<Text> list_skills(const Text& venv_dir, const Text& workspace_id);
// Two runs: the download into a private temporary folder, holding nothing, then the placing,
// holding the data root.
Result<Text> install_skill(const Text& venv_dir, const Text& workspace_id, const Text& url);
Result<Text> uninstall_skill(const Text& venv_dir, const Text& workspace_id,
                             const Text& skill_name);
Result<Text> get_skill_config(const Text& venv_dir, const Text& workspace_id,
                              const Text& skill_name);
Result<Text> list_marketplace(const Text& venv_dir);
Result<Text> health_check_endpoint(const Text& venv_dir, const Text& workspace_id,
                                   const OptText& endpoint_name);
Result<Text> health_check_im(const Text& venv_dir, const Text& workspace_id,
                             const OptText& channel);
Result<Text> ensure_channel_deps(const Text& venv_dir, const Text& workspace_id);

// `domain` defaults to "feishu"; an empty text is passed on as empty.
Result<Text> feishu_onboard_start(const Text& venv_dir, const OptText& domain);
Result<Text> feishu_onboard_poll(const Text& venv_dir, const OptText& domain,
                                 const Text& device_code);
// The app secrets travel only in the child's environment.
Result<Text> feishu_validate(const Text& venv_dir, const Text& app_id, const Text& app_secret,
                             const OptText& domain);
Result<Text> wecom_onboard_start(const Text& venv_dir);
Result<Text> wecom_onboard_poll(const Text& venv_dir, const Text& scode);
Result<Text> qqbot_onboard_start(const Text& venv_dir);
Result<Text> qqbot_onboard_poll(const Text& venv_dir, const Text& session_id);
Result<Text> qqbot_onboard_poll_and_create(const Text& venv_dir, const Text& session_id);
Result<Text> qqbot_onboard_create(const Text& venv_dir);
Result<Text> qqbot_validate(const Text& venv_dir, const Text& app_id, const Text& app_secret);
Result<Text> wechat_onboard_start(const Text& venv_dir);
Result<Text> wechat_onboard_poll(const Text& venv_dir, const Text& qrcode);

}  // namespace zv::bridge
