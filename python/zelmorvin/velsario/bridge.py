"""Command-line bridge between the desktop application and the backend package.

Run as ``python -m zelmorvin.velsario.bridge <subcommand> [--flag=value ...]``. Every subcommand
prints one JSON document on standard output and exits with 0; a JSON answer may itself report a
problem (an ``error`` field). ``install-skill``, ``uninstall-skill``, ``ensure-channel-deps`` and
``list-models`` report failure by a non-zero exit with the reason on standard error. Every text
that tells a problem is shown with the secrets this run knows masked and its control characters
made harmless, its lines as they were; the application masks every other credential in all it
prints, and cuts a long text, before the page sees it.

Standard library only. Secrets arrive in the environment, never as flags: the model-list API key in
VELSARIO_API_KEY, a Feishu or QQ bot app secret in VELSARIO_APP_SECRET, and every link the user
typed, whole, in VELSARIO_URL, VELSARIO_BASE_URL or VELSARIO_DOMAIN (given_url). The platforms' base
addresses can be redirected with environment variables (private deployments, tests):
VELSARIO_FEISHU_BASE_URL, VELSARIO_LARK_BASE_URL, VELSARIO_WECOM_BASE_URL, VELSARIO_QQBOT_BASE_URL,
VELSARIO_QQBOT_API_BASE_URL, VELSARIO_WECHAT_BASE_URL, VELSARIO_SKILL_SEARCH_URL,
VELSARIO_GITHUB_ARCHIVE_URL, VELSARIO_GITEE_BASE_URL. Every request has a time limit as a whole;
VELSARIO_REQUEST_LIMIT_SECONDS makes every limit smaller (tests).
"""

import argparse
import sys

from . import health, models, onboarding, skill_install, skills
from .given_url import URL_FLAGS, with_given_urls
from .output import BridgeFailure, fail_output


def build_parser():
    parser = argparse.ArgumentParser(prog="python -m zelmorvin.velsario.bridge")
    sub = parser.add_subparsers(dest="command", required=True)

    def command(name, handler, *flags):
        p = sub.add_parser(name)
        # A link the environment may give in the flag's place (given_url).
        links = [f for f, required in flags if required and f[2:].replace("-", "_") in URL_FLAGS]
        for flag, required in flags:
            p.add_argument(flag, required=required and flag not in links)
        p.set_defaults(handler=handler, required_links=[f[2:].replace("-", "_") for f in links])

    ws = ("--workspace-dir", True)
    command("list-providers", models.cmd_list_providers)
    command("list-models", models.cmd_list_models, ("--api-type", True), ("--base-url", True),
            ("--provider-slug", False))
    command("list-skills", skills.cmd_list_skills, ws)
    # Either one run (--workspace-dir), or a download (--download-to) and then the placing of
    # what it fetched (--workspace-dir with --downloaded).
    command("install-skill", skill_install.cmd_install_skill, ("--workspace-dir", False),
            ("--url", True), ("--download-to", False), ("--downloaded", False))
    command("uninstall-skill", skills.cmd_uninstall_skill, ws, ("--skill-name", True))
    command("get-skill-config", skills.cmd_get_skill_config, ws, ("--skill-name", True))
    command("list-marketplace", skills.cmd_list_marketplace)
    command("health-check-endpoint", health.cmd_health_check_endpoint, ws,
            ("--endpoint-name", False))
    command("health-check-im", health.cmd_health_check_im, ws, ("--channel", False))
    command("ensure-channel-deps", health.cmd_ensure_channel_deps, ws)
    command("feishu-onboard-start", onboarding.cmd_feishu_onboard_start, ("--domain", False))
    command("feishu-onboard-poll", onboarding.cmd_feishu_onboard_poll, ("--domain", False),
            ("--device-code", True))
    command("feishu-validate", onboarding.cmd_feishu_validate, ("--app-id", True),
            ("--domain", False))
    command("wecom-onboard-start", onboarding.cmd_wecom_onboard_start)
    command("wecom-onboard-poll", onboarding.cmd_wecom_onboard_poll, ("--scode", True))
    command("qqbot-onboard-start", onboarding.cmd_qqbot_onboard_start)
    command("qqbot-onboard-poll", onboarding.cmd_qqbot_onboard_poll, ("--session-id", True))
    command("qqbot-onboard-poll-and-create", onboarding.cmd_qqbot_onboard_poll_and_create,
            ("--session-id", True))
    command("qqbot-onboard-create", onboarding.cmd_qqbot_onboard_create)
    command("qqbot-validate", onboarding.cmd_qqbot_validate, ("--app-id", True))
    command("wechat-onboard-start", onboarding.cmd_wechat_onboard_start)
    command("wechat-onboard-poll", onboarding.cmd_wechat_onboard_poll, ("--qrcode", True))
    return parser


def main(argv=None):
    args = build_parser().parse_args(argv)
    try:
        args.handler(with_given_urls(args, args.required_links))
    except BridgeFailure as e:
        fail_output(str(e))
        return 1
    except OSError as e:
        # What the disk refused, in its own words (never Python's: "PermissionError: [Errno 13]").
        where = f": {e.filename}" if e.filename else ""
        fail_output(f"{args.command} failed: {e.strerror or 'the system refused'}{where}")
        return 1
    except Exception as e:  # noqa: BLE001 (a failure is told in words, never as a traceback)
        fail_output(f"{args.command} failed: {type(e).__name__}: {e}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
