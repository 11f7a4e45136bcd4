"""Health checks of a workspace's model endpoints and messaging channels, and its channel
dependencies. The checks of one run go side by side, so the run as a whole takes about one
check's time limit however many peers are slow or dead."""

import os
import re
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from .local_files import read_env_file, read_json_file, text_of
from .models import models_url
from .onboarding import verify_feishu, verify_qqbot
from .output import BridgeFailure, emit
from .web_request import NetworkError, http_request, key_problem, time_limit

ENDPOINT_SECONDS = 15
ENDPOINT_LISTS = ("endpoints", "compiler_endpoints", "stt_endpoints")
# More than any workspace configures; the rest is left unchecked rather than waited for.
MAX_CHECKED_ENDPOINTS = 64


def side_by_side(calls):
    """The calls' results, in order, the calls run at once (each must end by itself)."""
    if not calls:
        return []
    with ThreadPoolExecutor(max_workers=len(calls)) as pool:
        return list(pool.map(lambda call: call(), calls))


def is_enabled(value):
    return str(value or "").strip().lower() in ("1", "true", "yes", "on")


def check_endpoint(endpoint, env):
    result = {"name": text_of(endpoint.get("name")), "status": "unknown", "latency_ms": None,
              "error": None}
    if endpoint.get("enabled") is False:
        result["status"] = "disabled"
        return result
    base = text_of(endpoint.get("base_url")).strip()
    if not re.match(r"(?i)^https?://", base):
        result.update(status="unhealthy", error="invalid base_url")
        return result
    key_env = text_of(endpoint.get("api_key_env"))
    key = (env.get(key_env) or os.environ.get(key_env, "")) if key_env else ""
    problem = key_problem(key, f"the API key in {key_env}")
    if problem:
        result.update(status="unhealthy", error=problem)
        return result
    api_type = text_of(endpoint.get("api_type"))
    headers = {}
    if api_type == "anthropic":
        headers["anthropic-version"] = "2023-06-01"
        if key:
            headers["x-api-key"] = key
    if key:
        headers["Authorization"] = f"Bearer {key}"
    started = time.monotonic()
    try:
        status, _ = http_request("GET", models_url(base, api_type), headers,
                                 limit=time_limit(ENDPOINT_SECONDS))
    except NetworkError as e:
        result.update(status="unhealthy", error=str(e))
        return result
    result["latency_ms"] = int((time.monotonic() - started) * 1000)
    if status < 400:
        result["status"] = "healthy"
    else:
        result.update(status="unhealthy", error=f"HTTP {status}")
    return result


def cmd_health_check_endpoint(args):
    try:
        doc = read_json_file(Path(args.workspace_dir) / "data" / "llm_endpoints.json")
    except BridgeFailure as e:
        emit({"endpoints": [], "error": str(e)})
        return
    if not isinstance(doc, dict):
        emit({"endpoints": [], "error": "endpoint file missing or unreadable"})
        return
    endpoints = [e for lst in ENDPOINT_LISTS
                 for e in (doc.get(lst) if isinstance(doc.get(lst), list) else [])
                 if isinstance(e, dict) and text_of(e.get("name"))]
    if args.endpoint_name is not None:
        endpoints = [e for e in endpoints if text_of(e.get("name")) == args.endpoint_name]
        if not endpoints:
            emit({"endpoints": [], "error": f"endpoint not found: {args.endpoint_name}"})
            return
    env = read_env_file(args.workspace_dir)
    checked = side_by_side([lambda e=e: check_endpoint(e, env)
                            for e in endpoints[:MAX_CHECKED_ENDPOINTS]])
    unchecked = [{"name": text_of(e.get("name")), "status": "unknown", "latency_ms": None,
                  "error": f"not checked: more than {MAX_CHECKED_ENDPOINTS} endpoints"}
                 for e in endpoints[MAX_CHECKED_ENDPOINTS:]]
    emit({"endpoints": checked + unchecked})


# Channel enable key and the keys it needs, in the order the status view lists them.
IM_CHANNELS = [
    ("TELEGRAM_ENABLED", ["TELEGRAM_BOT_TOKEN"]),
    ("FEISHU_ENABLED", ["FEISHU_APP_ID", "FEISHU_APP_SECRET"]),
    ("WEWORK_ENABLED", ["WEWORK_CORP_ID", "WEWORK_TOKEN", "WEWORK_ENCODING_AES_KEY"]),
    ("WEWORK_WS_ENABLED", ["WEWORK_WS_BOT_ID", "WEWORK_WS_SECRET"]),
    ("DINGTALK_ENABLED", ["DINGTALK_CLIENT_ID", "DINGTALK_CLIENT_SECRET"]),
    ("ONEBOT_ENABLED", []),
    ("QQBOT_ENABLED", ["QQBOT_APP_ID", "QQBOT_APP_SECRET"]),
    ("WECHAT_ENABLED", ["WECHAT_TOKEN"]),
]


def channel_id(enable_key):
    return enable_key[: -len("_ENABLED")].lower()


def enabled_channels(env):
    return [channel_id(key) for key, _ in IM_CHANNELS if is_enabled(env.get(key))]


def check_channel(enable_key, required, env):
    channel = channel_id(enable_key)
    result = {"channel": channel, "enabled": is_enabled(env.get(enable_key)),
              "missing_keys": [k for k in required if not env.get(k, "").strip()]}
    if not result["enabled"]:
        result["status"] = "disabled"
    elif result["missing_keys"]:
        result["status"] = "incomplete"
    elif channel == "feishu":
        result.update(verify_feishu(env["FEISHU_APP_ID"], env["FEISHU_APP_SECRET"], "feishu"))
    elif channel == "qqbot":
        result.update(verify_qqbot(env["QQBOT_APP_ID"], env["QQBOT_APP_SECRET"]))
    else:
        result["status"] = "configured"
    return result


def cmd_health_check_im(args):
    env = read_env_file(args.workspace_dir)
    channels = [(key, req) for key, req in IM_CHANNELS
                if args.channel is None or channel_id(key) == args.channel.lower()]
    if not channels:
        emit({"channels": [], "error": f"unknown channel: {args.channel}"})
        return
    emit({"channels": side_by_side([lambda k=key, r=req: check_channel(k, r, env)
                                    for key, req in channels])})


def cmd_ensure_channel_deps(args):
    if not Path(args.workspace_dir).is_dir():
        raise BridgeFailure(f"workspace folder not found: {args.workspace_dir}")
    # The channels this bridge speaks to need nothing beyond the standard library.
    emit({"ok": True, "channels": enabled_channels(read_env_file(args.workspace_dir)),
          "installed": []})
