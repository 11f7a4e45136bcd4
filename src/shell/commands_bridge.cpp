// Commands that run the backend's bridge module. Their answers may carry secrets, so nothing
// here logs them.
#include "bridge/bridge_commands.hpp"
#include "shell/args.hpp"
#include "shell/command_table.hpp"
#include "shell/handler_helpers.hpp"

namespace zv::shell {

// Every handler here follows one pattern: it reads its arguments from the call's payload with
// ZV_TRY, which ends the handler with the error when an argument is missing or of the wrong kind,
// before any bridge work starts. It then hands one bridge call to on_blocking_pool, whose result
// is the handler's answer.
void register_bridge_commands(HandlerRegistry& r) {
  r.add("zelmorvin_list_providers", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    // The [=] capture copies the decoded strings into the task, so the task works on its own
    // values and holds no reference to the call `c`; new handlers should keep capturing by value.
    return on_blocking_pool([=] { return bridge::list_providers(venv); });
  });
  r.add("zelmorvin_list_models", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    ZV_TRY(api_type, arg_text(c, "apiType"));
    ZV_TRY(base_url, arg_text(c, "baseUrl"));
    // providerSlug is read with arg_opt_text, so a call may leave it out, unlike the required
    // arguments around it; the optional value goes to the bridge as it is.
    ZV_TRY(slug, arg_opt_text(c, "providerSlug"));
    // apiKey is required: a call without it fails here, and no bridge call is made.
    ZV_TRY(key, arg_text(c, "apiKey"));
    return on_blocking_pool(
        [=] { return bridge::list_models(venv, api_type, base_url, slug, key); });
  });
  // The four skill commands all pass the venv and the workspace first, in that order; those that
  // act on one skill add skillName third.
  r.add("zelmorvin_list_skills", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    ZV_TRY(ws, arg_text(c, "workspaceId"));
    return on_blocking_pool([=] { return bridge::list_skills(venv, ws); });
  });
  r.add("zelmorvin_install_skill", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    ZV_TRY(ws, arg_text(c, "workspaceId"));
    ZV_TRY(url, arg_text(c, "url"));
    return on_blocking_pool([=] { return bridge::install_skill(venv, ws, url); });
  });
  r.add("zelmorvin_uninstall_skill", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    ZV_TRY(ws, arg_text(c, "workspaceId"));
    ZV_TRY(skill, arg_text(c, "skillName"));
    return on_blocking_pool([=] { return bridge::uninstall_skill(venv, ws, skill); });
  });
  r.add("zelmorvin_get_skill_config", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    ZV_TRY(ws, arg_text(c, "workspaceId"));
    ZV_TRY(skill, arg_text(c, "skillName"));
    return on_blocking_pool([=] { return bridge::get_skill_config(venv, ws, skill); });
  });
  r.add("zelmorvin_list_marketplace", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    return on_blocking_pool([=] { return bridge::list_marketplace(venv); });
  });
  r.add("zelmorvin_health_check_endpoint", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    ZV_TRY(ws, arg_text(c, "workspaceId"));
    // endpointName is optional, so a call that leaves it out still reaches health_check_endpoint.
    ZV_TRY(name, arg_opt_text(c, "endpointName"));
    return on_blocking_pool([=] { return bridge::health_check_endpoint(venv, ws, name); });
  });
  r.add("zelmorvin_health_check_im", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    ZV_TRY(ws, arg_text(c, "workspaceId"));
    ZV_TRY(channel, arg_opt_text(c, "channel"));
    // channel, like endpointName above, is optional and is passed on unchanged.
    return on_blocking_pool([=] { return bridge::health_check_im(venv, ws, channel); });
  });
  r.add("zelmorvin_ensure_channel_deps", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    ZV_TRY(ws, arg_text(c, "workspaceId"));
    return on_blocking_pool([=] { return bridge::ensure_channel_deps(venv, ws); });
  });
  r.add("zelmorvin_feishu_onboard_start", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    // domain is optional in each of the three commands of this group (start, poll and validate),
    // and each passes it on as read.
    ZV_TRY(domain, arg_opt_text(c, "domain"));
    return on_blocking_pool([=] { return bridge::feishu_onboard_start(venv, domain); });
  });
  r.add("zelmorvin_feishu_onboard_poll", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    ZV_TRY(domain, arg_opt_text(c, "domain"));
    // The poll also needs deviceCode; a call without it fails at this step.
    ZV_TRY(code, arg_text(c, "deviceCode"));
    return on_blocking_pool([=] { return bridge::feishu_onboard_poll(venv, domain, code); });
  });
  r.add("zelmorvin_feishu_validate", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    ZV_TRY(app_id, arg_text(c, "appId"));
    // Arguments are read in order, so when several are missing, the error names the first one:
    // appId is checked before appSecret, and domain is checked last.
    ZV_TRY(secret, arg_text(c, "appSecret"));
    ZV_TRY(domain, arg_opt_text(c, "domain"));
    return on_blocking_pool([=] { return bridge::feishu_validate(venv, app_id, secret, domain); });
  });
  r.add("zelmorvin_wecom_onboard_start", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    return on_blocking_pool([=] { return bridge::wecom_onboard_start(venv); });
  });
  r.add("zelmorvin_wecom_onboard_poll", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    // scode is required and is the poll's only argument besides venvDir.
    ZV_TRY(scode, arg_text(c, "scode"));
    return on_blocking_pool([=] { return bridge::wecom_onboard_poll(venv, scode); });
  });
  r.add("zelmorvin_qqbot_onboard_start", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    return on_blocking_pool([=] { return bridge::qqbot_onboard_start(venv); });
  });
  r.add("zelmorvin_qqbot_onboard_poll", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    ZV_TRY(session, arg_text(c, "sessionId"));
    return on_blocking_pool([=] { return bridge::qqbot_onboard_poll(venv, session); });
  });
  // poll_and_create takes the same two arguments as the plain poll above it; which command the
  // caller names decides only which bridge function runs.
  r.add("zelmorvin_qqbot_onboard_poll_and_create", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    ZV_TRY(session, arg_text(c, "sessionId"));
    return on_blocking_pool([=] { return bridge::qqbot_onboard_poll_and_create(venv, session); });
  });
  // The create command reads only venvDir; unlike the two polls, it takes no sessionId.
  r.add("zelmorvin_qqbot_onboard_create", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    return on_blocking_pool([=] { return bridge::qqbot_onboard_create(venv); });
  });
  // appId and appSecret are both required here, and no domain is read, unlike the validate command
  // above.
  r.add("zelmorvin_qqbot_validate", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    ZV_TRY(app_id, arg_text(c, "appId"));
    ZV_TRY(secret, arg_text(c, "appSecret"));
    return on_blocking_pool([=] { return bridge::qqbot_validate(venv, app_id, secret); });
  });
  r.add("zelmorvin_wechat_onboard_start", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    return on_blocking_pool([=] { return bridge::wechat_onboard_start(venv); });
  });
  r.add("zelmorvin_wechat_onboard_poll", [](const Call& c) -> Result<Json> {
    ZV_TRY(venv, arg_text(c, "venvDir"));
    // qrcode is required; like the other polls, this one reads it after venvDir and passes both on
    // in that order.
    ZV_TRY(qrcode, arg_text(c, "qrcode"));
    return on_blocking_pool([=] { return bridge::wechat_onboard_poll(venv, qrcode); });
  });
}

}  // namespace zv::shell
