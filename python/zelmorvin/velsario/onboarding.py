"""Messaging platforms: the QR or device-code flows that create a bot for Feishu, WeCom, QQ and
WeChat, and the checks of Feishu and QQ bot credentials. An app secret arrives in the
environment (VELSARIO_APP_SECRET), never on the command line."""

import os
import re
import urllib.parse

from .given_url import shown_link
from .local_files import text_of
from .output import emit
from .shown_text import holds_control, remember_secret, shown
from .web_request import NetworkError, base_url, http_json, joined_url, time_limit

PLATFORM_SECONDS = 15
SECRET_VARIABLE = "VELSARIO_APP_SECRET"


def platform_json(method, url, json_body=None):
    return http_json(method, url, json_body=json_body, limit=time_limit(PLATFORM_SECONDS))


def credential_problem(app_id, app_secret):
    """Why these credentials cannot be sent, or None; the secret is masked from now on."""
    remember_secret(app_secret)
    if holds_control(app_id) or holds_control(app_secret):
        return ("the app id or secret holds a line break or another control character: "
                "enter it again without them")
    return None


def field(data, *names):
    """The first of the named fields that holds text (peers' values are read as text only)."""
    return next((text_of(data.get(n)) for n in names if text_of(data.get(n))), "")


def platform_call(method, url, json_body=None):
    """A platform API call: the answer's payload, unwrapped from {code, msg, data} envelopes.

    Raises NetworkError for transport failures and ValueError for refused calls."""
    status, doc = platform_json(method, url, json_body)
    if not isinstance(doc, dict):
        raise ValueError(f"HTTP {status}: unexpected answer")
    code = doc.get("code", doc.get("errcode", 0))
    if status >= 400 or code not in (0, None, "0"):
        message = field(doc, "msg", "message", "errmsg", "error")
        raise ValueError(f"HTTP {status}: {message or 'request refused'} "
                         f"(code {text_of(code) or '?'})")
    data = doc.get("data")
    return data if isinstance(data, dict) else doc


def emit_start(method, url, fields, json_body=None):
    """Calls a flow's start endpoint and emits `fields` (answer name -> source names, the first
    present wins), or {error}."""
    try:
        data = platform_call(method, url, json_body)
    except (NetworkError, ValueError) as e:
        emit({"error": str(e)})
        return
    answer = {name: field(data, *sources) for name, sources in fields.items()}
    missing = [name for name, value in answer.items() if not value]
    if missing:
        emit({"error": f"start answer lacks {', '.join(missing)}"})
    else:
        emit(answer)


def poll_platform(url, error_field):
    """(payload, None), or (None, answer) when the poll failed: a transport failure keeps the
    flow waiting, a refusal by the platform ends it."""
    try:
        return platform_call("GET", url), None
    except NetworkError as e:
        return None, {"status": "waiting", "detail": str(e)}
    except ValueError as e:
        return None, {"status": "error", error_field: str(e)}


# Feishu: device-code authorisation that creates a bot app, and credential validation.


def feishu_base(domain):
    value = (domain or "").strip() or "feishu"
    if value.lower() == "feishu":
        return base_url("VELSARIO_FEISHU_BASE_URL", "https://open.feishu.cn")
    if value.lower() == "lark":
        return base_url("VELSARIO_LARK_BASE_URL", "https://open.larksuite.com")
    if re.match(r"(?i)^https?://", value):
        return value
    raise ValueError(f"unknown Feishu domain: {shown_link(value)}")


def feishu_url(domain, path):
    """The Feishu API `path` at `domain`: joined to the path of a domain given as a link, before
    its query, which is kept (a fragment is never sent). ValueError says why there is none."""
    try:
        return joined_url(feishu_base(domain), path)
    except NetworkError as e:
        raise ValueError(str(e)) from None


def cmd_feishu_onboard_start(args):
    try:
        url = feishu_url(args.domain, "/oauth/v1/device/code")
    except ValueError as e:
        emit({"error": str(e)})
        return
    emit_start("POST", url,
               {"device_code": ["device_code"],
                "verification_uri": ["verification_uri_complete", "verification_uri"]},
               {"scope": "bot:create"})


FEISHU_TERMINAL = ("expired_token", "access_denied")


def cmd_feishu_onboard_poll(args):
    try:
        url = feishu_url(args.domain, "/oauth/v1/device/token")
    except ValueError as e:
        emit({"status": "error", "error": str(e)})
        return
    try:
        status, doc = platform_json("POST", url, {"device_code": args.device_code})
    except NetworkError as e:
        emit({"status": "pending", "detail": str(e)})  # a passing failure: keep polling
        return
    data = doc.get("data") if isinstance(doc, dict) and isinstance(doc.get("data"), dict) \
        else doc if isinstance(doc, dict) else {}
    if field(data, "app_id") and field(data, "app_secret"):
        emit({"app_id": field(data, "app_id"), "app_secret": field(data, "app_secret")})
        return
    error = field(data, "error") or field(doc if isinstance(doc, dict) else {}, "error")
    if error in FEISHU_TERMINAL:
        emit({"status": error, "error": error})
    else:
        emit({"status": shown(error) or "authorization_pending", "http_status": status})


def verify_feishu(app_id, app_secret, domain):
    problem = credential_problem(app_id, app_secret)
    if problem:
        return {"status": "error", "valid": False, "error": problem}
    try:
        data = platform_call("POST", feishu_url(
            domain, "/open-apis/auth/v3/tenant_access_token/internal"),
            {"app_id": app_id, "app_secret": app_secret})
    except (NetworkError, ValueError) as e:
        return {"status": "error", "valid": False, "error": str(e)}
    if not field(data, "tenant_access_token"):
        return {"status": "error", "valid": False, "error": "no access token in the answer"}
    return {"status": "ok", "valid": True}


def cmd_feishu_validate(args):
    secret = os.environ.get(SECRET_VARIABLE, "")
    emit({"app_id": args.app_id, **verify_feishu(args.app_id, secret, args.domain)})


# WeCom: administrator scan that creates a smart bot.


def wecom_base():
    return base_url("VELSARIO_WECOM_BASE_URL", "https://work.weixin.qq.com")


def cmd_wecom_onboard_start(_args):
    emit_start("POST", wecom_base() + "/ai/bot/onboard/start",
               {"auth_url": ["auth_url"], "scode": ["scode"]}, {})


def cmd_wecom_onboard_poll(args):
    query = urllib.parse.urlencode({"scode": args.scode})
    data, failed = poll_platform(f"{wecom_base()}/ai/bot/onboard/query?{query}", "error")
    if failed:
        emit(failed)
    elif field(data, "bot_id") and field(data, "secret"):
        emit({"status": "confirmed", "bot_id": field(data, "bot_id"),
              "secret": field(data, "secret")})
    elif field(data, "status") in ("expired", "error"):
        emit({"status": field(data, "status"), "error": field(data, "error", "message")})
    else:
        emit({"status": shown(field(data, "status")) or "waiting"})


# QQ bot: developer-console login by QR, then bot creation; credential validation.


def qqbot_base():
    return base_url("VELSARIO_QQBOT_BASE_URL", "https://q.qq.com")


def cmd_qqbot_onboard_start(_args):
    emit_start("POST", qqbot_base() + "/qrcode/session",
               {"session_id": ["session_id"], "qr_url": ["qr_url"]}, {})


def qqbot_login_state(session_id):
    """The poll answer: status ok / waiting / error."""
    query = urllib.parse.urlencode({"session_id": session_id})
    data, failed = poll_platform(f"{qqbot_base()}/qrcode/session/status?{query}", "message")
    if failed:
        return failed
    state = field(data, "status") or "waiting"
    if state == "ok" and field(data, "developer_id"):
        return {"status": "ok", "developer_id": field(data, "developer_id")}
    if state in ("expired", "error"):
        return {"status": "error", "message": field(data, "message") or "QR code expired"}
    return {"status": "waiting"}


def cmd_qqbot_onboard_poll(args):
    emit(qqbot_login_state(args.session_id))


def cmd_qqbot_onboard_poll_and_create(args):
    login = qqbot_login_state(args.session_id)
    if login["status"] != "ok":
        emit({"error": login.get("message") or login.get("detail") or "login not confirmed yet"})
        return
    try:
        data = platform_call("POST", qqbot_base() + "/bot/create",
                             {"session_id": args.session_id,
                              "developer_id": login["developer_id"]})
    except (NetworkError, ValueError) as e:
        emit({"error": str(e)})
        return
    if field(data, "app_id") and field(data, "app_secret"):
        emit({"app_id": field(data, "app_id"), "app_secret": field(data, "app_secret")})
    elif field(data, "app_id"):
        emit({"app_id": field(data, "app_id"), "needs_secret": True})
    else:
        emit({"error": "bot creation answer lacks app_id"})


def cmd_qqbot_onboard_create(_args):
    emit({"error": "bot creation needs a logged-in QR session; "
                   "use qqbot-onboard-poll-and-create --session-id"})


def verify_qqbot(app_id, app_secret):
    problem = credential_problem(app_id, app_secret)
    if problem:
        return {"status": "error", "valid": False, "error": problem}
    url = base_url("VELSARIO_QQBOT_API_BASE_URL", "https://bots.qq.com") + "/app/getAppAccessToken"
    try:
        status, doc = platform_json("POST", url, {"appId": app_id, "clientSecret": app_secret})
    except NetworkError as e:
        return {"status": "error", "valid": False, "error": str(e)}
    if status < 400 and isinstance(doc, dict) and field(doc, "access_token"):
        return {"status": "ok", "valid": True}
    message = field(doc, "message") if isinstance(doc, dict) else None
    return {"status": "error", "valid": False, "error": f"HTTP {status}: {message or 'refused'}"}


def cmd_qqbot_validate(args):
    secret = os.environ.get(SECRET_VARIABLE, "")
    emit({"app_id": args.app_id, **verify_qqbot(args.app_id, secret)})


# WeChat: personal-account login by QR that yields a bot token.


def wechat_base():
    return base_url("VELSARIO_WECHAT_BASE_URL", "https://ilinkai.weixin.qq.com")


def cmd_wechat_onboard_start(_args):
    emit_start("GET", wechat_base() + "/ilink/bot/get_bot_qrcode?bot_type=3",
               {"qrcode": ["qrcode"], "qrcode_url": ["qrcode_img_content", "qrcode_url"]})


def cmd_wechat_onboard_poll(args):
    query = urllib.parse.urlencode({"qrcode": args.qrcode})
    data, failed = poll_platform(f"{wechat_base()}/ilink/bot/get_qrcode_status?{query}",
                                 "message")
    if failed:
        emit(failed)
        return
    state = field(data, "status") or "wait"
    token = field(data, "bot_token", "token")
    if state == "confirmed" and token:
        emit({"status": "confirmed", "token": token})
    elif state in ("scaned", "expired"):
        emit({"status": state})
    elif state == "error":
        emit({"status": "error", "message": field(data, "message") or "login failed"})
    else:
        emit({"status": "waiting"})
