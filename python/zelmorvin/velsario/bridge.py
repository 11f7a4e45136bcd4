"""Command-line bridge between the desktop application and the backend package.

Run as ``python -m zelmorvin.velsario.bridge <subcommand> [flags]``. Every subcommand prints one
JSON document on standard output and exits with 0; a JSON answer may itself report a problem
(an ``error`` field). ``install-skill``, ``uninstall-skill``, ``ensure-channel-deps`` and
``list-models`` report failure by a non-zero exit with the reason on standard error.

Standard library only. The platforms' base addresses can be redirected with environment
variables (private deployments, tests): VELSARIO_FEISHU_BASE_URL, VELSARIO_LARK_BASE_URL,
VELSARIO_WECOM_BASE_URL, VELSARIO_QQBOT_BASE_URL, VELSARIO_QQBOT_API_BASE_URL,
VELSARIO_WECHAT_BASE_URL, VELSARIO_SKILL_SEARCH_URL, VELSARIO_GITHUB_ARCHIVE_URL,
VELSARIO_GITEE_BASE_URL. The model-list API key arrives in VELSARIO_API_KEY, never as a flag.
"""

import argparse
import io
import json
import os
import re
import shutil
import stat
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request
import zipfile
from pathlib import Path

USER_AGENT = "zelmorvin-bridge/1.0"
HTTP_TIMEOUT = 30
MAX_RESPONSE_BYTES = 100 * 1024 * 1024
MAX_EXTRACTED_BYTES = 200 * 1024 * 1024
MAX_ARCHIVE_ENTRIES = 20000
# .env and the other small files of a workspace: the application's own cap.
MAX_SMALL_FILE_BYTES = 4 * 1024 * 1024


class BridgeFailure(Exception):
    """Ends the run with a non-zero exit; the message goes to standard error."""


class NetworkError(Exception):
    """The request could not be sent or answered (no HTTP status)."""


def emit(document):
    sys.stdout.write(json.dumps(document, ensure_ascii=False) + "\n")


def base_url(variable, default):
    return (os.environ.get(variable) or default).rstrip("/")


# ---------------------------------------------------------------------------------------------
# HTTP


def http_request(method, url, headers=None, json_body=None, timeout=HTTP_TIMEOUT):
    """One request; answers (status, body bytes) for any HTTP status."""
    scheme = urllib.parse.urlsplit(url).scheme.lower()
    if scheme not in ("http", "https"):
        raise NetworkError(f"unsupported URL scheme: {scheme or '(none)'}")
    all_headers = {"User-Agent": USER_AGENT, "Accept": "application/json"}
    all_headers.update(headers or {})
    data = None
    if json_body is not None:
        data = json.dumps(json_body).encode("utf-8")
        all_headers["Content-Type"] = "application/json"
    request = urllib.request.Request(url, data=data, headers=all_headers, method=method)
    try:
        with _OPENER.open(request, timeout=timeout) as response:
            return response.status, response.read(MAX_RESPONSE_BYTES + 1)[:MAX_RESPONSE_BYTES]
    except urllib.error.HTTPError as e:
        return e.code, e.read(MAX_RESPONSE_BYTES)
    except (urllib.error.URLError, OSError, ValueError) as e:
        reason = getattr(e, "reason", e)
        raise NetworkError(f"request to {redact_url(url)} failed: {reason}") from None


class _CarefulRedirects(urllib.request.HTTPRedirectHandler):
    """Follows redirects only to http(s), and never carries credentials to another host."""

    def redirect_request(self, req, fp, code, msg, headers, newurl):
        target = urllib.parse.urlsplit(newurl)
        if target.scheme.lower() not in ("http", "https"):
            raise urllib.error.HTTPError(newurl, code, "redirect to a refused scheme", headers, fp)
        follow = super().redirect_request(req, fp, code, msg, headers, newurl)
        if follow is not None and target.netloc != urllib.parse.urlsplit(req.full_url).netloc:
            for name in ("Authorization", "X-api-key"):
                follow.remove_header(name)
        return follow


_OPENER = urllib.request.build_opener(_CarefulRedirects)


def redact_url(url):
    """The URL without its query, which may carry session codes."""
    parts = urllib.parse.urlsplit(url)
    return urllib.parse.urlunsplit((parts.scheme, parts.netloc, parts.path, "", ""))


def http_json(method, url, headers=None, json_body=None, timeout=HTTP_TIMEOUT):
    """(status, parsed JSON or None)."""
    status, body = http_request(method, url, headers, json_body, timeout)
    try:
        return status, json.loads(body.decode("utf-8", "replace"))
    except ValueError:
        return status, None


def platform_call(method, url, json_body=None):
    """A platform API call: the answer's payload, unwrapped from {code, msg, data} envelopes.

    Raises NetworkError for transport failures and ValueError for refused calls."""
    status, doc = http_json(method, url, json_body=json_body)
    if not isinstance(doc, dict):
        raise ValueError(f"HTTP {status}: unexpected answer")
    code = doc.get("code", doc.get("errcode", 0))
    if status >= 400 or code not in (0, None, "0"):
        message = doc.get("msg") or doc.get("message") or doc.get("errmsg") or doc.get("error")
        raise ValueError(f"HTTP {status}: {message or 'request refused'} (code {code})")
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
    answer = {name: next((data[s] for s in sources if data.get(s)), None)
              for name, sources in fields.items()}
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


# ---------------------------------------------------------------------------------------------
# Workspace files


def read_small_file(path):
    """The bytes of a small regular file, or None when nothing is at the path.

    Opened without blocking, so a FIFO in the file's place cannot hang the run, and refused
    unless it is a regular file of at most MAX_SMALL_FILE_BYTES (a link to /dev/zero must not
    fill memory). Any other failure is a BridgeFailure naming the file."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    except FileNotFoundError:
        return None
    except OSError as e:
        raise BridgeFailure(f"cannot read {path}: {e.strerror}") from None
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            raise BridgeFailure(f"cannot read {path}: not a regular file")
        chunks, size = [], 0
        while size <= MAX_SMALL_FILE_BYTES:
            chunk = os.read(fd, MAX_SMALL_FILE_BYTES + 1 - size)
            if not chunk:
                break
            chunks.append(chunk)
            size += len(chunk)
    except OSError as e:
        raise BridgeFailure(f"cannot read {path}: {e.strerror}") from None
    finally:
        os.close(fd)
    data = b"".join(chunks)
    if len(data) > MAX_SMALL_FILE_BYTES:
        raise BridgeFailure(f"cannot read {path}: larger than "
                            f"{MAX_SMALL_FILE_BYTES >> 20} MiB")
    return data


def read_env_file(workspace_dir):
    """The workspace .env as a dict (comments, blank lines and malformed lines skipped).

    Lines end at a line feed only, as the application's editor writes them: any other
    character that str.splitlines() or universal newlines would take for a line end (\\r,
    \\v, U+2028, ...) stays inside its value, so it can never start a key of its own."""
    values = {}
    data = read_small_file(Path(workspace_dir) / ".env")
    if data is None:
        return values
    for line in data.decode("utf-8", errors="replace").split("\n"):
        line = line.strip()
        if not line or line.startswith("#") or "=" not in line:
            continue
        key, value = line.split("=", 1)
        key = key.strip()
        if key.startswith("export "):
            key = key[len("export "):].strip()
        value = value.strip()
        if len(value) >= 2 and value[0] == value[-1] and value[0] in "\"'":
            value = value[1:-1]
        values[key] = value
    return values


def read_json_file(path):
    try:
        return json.loads(Path(path).read_text(encoding="utf-8"))
    except (OSError, ValueError):
        return None


def is_enabled(value):
    return str(value or "").strip().lower() in ("1", "true", "yes", "on")


# ---------------------------------------------------------------------------------------------
# Providers and models


def _provider(slug, name, base, key_env, registry, api_type="openai", **extra):
    record = {
        "name": name,
        "slug": slug,
        "api_type": api_type,
        "default_base_url": base,
        "api_key_env_suggestion": key_env,
        "supports_model_list": True,
        "supports_capability_api": False,
        "registry_class": registry,
    }
    record.update(extra)
    return record


def _coding(base, api_type):
    return {"coding_plan_base_url": base, "coding_plan_api_type": api_type}


_LONG = {"default_context_window": 200000, "default_max_tokens": 8192}

PROVIDERS = [
    _provider("anthropic", "Anthropic", "https://api.anthropic.com", "ANTHROPIC_API_KEY",
              "AnthropicRegistry", api_type="anthropic"),
    _provider("openai", "OpenAI", "https://api.openai.com/v1", "OPENAI_API_KEY",
              "OpenAIRegistry"),
    _provider("dashscope", "阿里云 DashScope（中国区）",
              "https://dashscope.aliyuncs.com/compatible-mode/v1", "DASHSCOPE_API_KEY",
              "DashScopeRegistry",
              **_coding("https://coding.dashscope.aliyuncs.com/v1", "openai")),
    _provider("dashscope-intl", "Alibaba DashScope (International)",
              "https://dashscope-intl.aliyuncs.com/compatible-mode/v1", "DASHSCOPE_API_KEY",
              "DashScopeInternationalRegistry",
              **_coding("https://coding-intl.dashscope.aliyuncs.com/v1", "openai")),
    _provider("kimi-cn", "Kimi（月之暗面·中国区）", "https://api.moonshot.cn/v1", "KIMI_API_KEY",
              "KimiChinaRegistry", **_coding("https://api.kimi.com/coding/", "anthropic"),
              **_LONG),
    _provider("kimi-int", "Kimi（月之暗面·国际区）", "https://api.moonshot.ai/v1", "KIMI_API_KEY",
              "KimiInternationalRegistry",
              **_coding("https://api.moonshot.ai/anthropic", "anthropic"), **_LONG),
    _provider("minimax-cn", "MiniMax（中国区）", "https://api.minimaxi.com/v1", "MINIMAX_API_KEY",
              "MiniMaxChinaRegistry",
              **_coding("https://api.minimaxi.com/anthropic", "anthropic"), **_LONG,
              supports_model_list=False),
    _provider("minimax-int", "MiniMax（国际区）", "https://api.minimax.io/v1", "MINIMAX_API_KEY",
              "MiniMaxInternationalRegistry",
              **_coding("https://api.minimax.io/anthropic", "anthropic"), **_LONG,
              supports_model_list=False),
    _provider("deepseek", "DeepSeek", "https://api.deepseek.com/v1", "DEEPSEEK_API_KEY",
              "DeepSeekRegistry"),
    _provider("openrouter", "OpenRouter", "https://openrouter.ai/api/v1", "OPENROUTER_API_KEY",
              "OpenRouterRegistry", supports_capability_api=True),
    _provider("siliconflow", "硅基流动 SiliconFlow（中国区）", "https://api.siliconflow.cn/v1",
              "SILICONFLOW_API_KEY", "SiliconFlowRegistry"),
    _provider("siliconflow-intl", "SiliconFlow (International)",
              "https://api.siliconflow.com/v1", "SILICONFLOW_API_KEY",
              "SiliconFlowInternationalRegistry"),
    _provider("volcengine", "火山引擎 (Volcengine)", "https://ark.cn-beijing.volces.com/api/v3",
              "ARK_API_KEY", "VolcEngineRegistry",
              **_coding("https://ark.cn-beijing.volces.com/api/coding", "anthropic"), **_LONG),
    _provider("zhipu-cn", "智谱 AI (Zhipu·中国区)", "https://open.bigmodel.cn/api/paas/v4",
              "ZHIPU_API_KEY", "ZhipuChinaRegistry",
              **_coding("https://open.bigmodel.cn/api/anthropic", "anthropic")),
    _provider("zhipu-int", "Zhipu AI (International)", "https://api.z.ai/api/paas/v4",
              "ZHIPU_API_KEY", "ZhipuInternationalRegistry",
              **_coding("https://api.z.ai/api/anthropic", "anthropic")),
    _provider("qianfan", "百度千帆 (Qianfan)", "https://qianfan.baidubce.com/v2",
              "QIANFAN_API_KEY", "OpenAIRegistry",
              **_coding("https://qianfan.baidubce.com/v2/coding", "openai")),
    _provider("hunyuan", "腾讯混元 (Hunyuan)", "https://api.hunyuan.cloud.tencent.com/v1",
              "HUNYUAN_API_KEY", "OpenAIRegistry"),
    _provider("gemini", "Google Gemini",
              "https://generativelanguage.googleapis.com/v1beta/openai/", "GEMINI_API_KEY",
              "OpenAIRegistry"),
    _provider("xai", "xAI (Grok)", "https://api.x.ai/v1", "XAI_API_KEY", "OpenAIRegistry"),
    _provider("mistral", "Mistral AI", "https://api.mistral.ai/v1", "MISTRAL_API_KEY",
              "OpenAIRegistry"),
    _provider("nvidia-nim", "NVIDIA NIM (Build API)", "https://integrate.api.nvidia.com/v1",
              "NVIDIA_API_KEY", "OpenAIRegistry", note="llm.providerNote.nvidiaNim"),
    _provider("groq", "Groq", "https://api.groq.com/openai/v1", "GROQ_API_KEY",
              "OpenAIRegistry"),
    _provider("together", "Together AI", "https://api.together.xyz/v1", "TOGETHER_API_KEY",
              "OpenAIRegistry"),
    _provider("fireworks", "Fireworks AI", "https://api.fireworks.ai/inference/v1",
              "FIREWORKS_API_KEY", "OpenAIRegistry"),
    _provider("cohere", "Cohere", "https://api.cohere.ai/compatibility/v1", "COHERE_API_KEY",
              "OpenAIRegistry"),
    _provider("yunwu", "云雾 API (YUNWU)", "https://yunwu.ai/v1", "YUNWU_API_KEY",
              "OpenAIRegistry"),
    _provider("longcat", "美团 LongCat (龙猫)", "https://api.longcat.chat/openai",
              "LONGCAT_API_KEY", "OpenAIRegistry",
              **_coding("https://api.longcat.chat/anthropic", "anthropic")),
    _provider("iflow", "心流 (iFlow)", "https://apis.iflow.cn/v1", "IFLOW_API_KEY",
              "OpenAIRegistry"),
    _provider("ollama", "Ollama (本地)", "http://localhost:11434/v1", "OLLAMA_API_KEY",
              "OpenAIRegistry", requires_api_key=False, is_local=True),
    _provider("lmstudio", "LM Studio (本地)", "http://localhost:1234/v1", "LMSTUDIO_API_KEY",
              "OpenAIRegistry", requires_api_key=False, is_local=True),
    _provider("custom", "自定义服务商", "", "CUSTOM_API_KEY", "OpenAIRegistry"),
]

MODEL_PRESETS = {
    "volcengine-coding": ["doubao-seed-2.0-code", "doubao-seed-code", "glm-4.7", "deepseek-v3.2",
                          "kimi-k2-thinking", "kimi-k2.5"],
    "dashscope-coding": ["qwen3.5-plus", "kimi-k2.5", "glm-5", "MiniMax-M2.5",
                         "qwen3-max-2026-01-23", "qwen3-coder-next", "qwen3-coder-plus",
                         "glm-4.7"],
    "qianfan-coding": ["kimi-k2.5", "deepseek-v3.2", "glm-5", "minimax-m2.5"],
    "longcat": ["LongCat-Flash-Chat", "LongCat-Flash-Thinking", "LongCat-Flash-Thinking-2601",
                "LongCat-Flash-Lite"],
    "minimax": ["MiniMax-M2.7", "MiniMax-M2.5", "MiniMax-M2.5-highspeed", "MiniMax-M2.1",
                "MiniMax-M2.1-highspeed", "MiniMax-M2"],
}


def model_preset(slug, url):
    """The fixed model list of providers whose API has no usable listing, or None."""
    slug, url = slug.lower(), url.lower()
    if (slug == "volcengine" or "volces.com" in url) and "/api/coding" in url:
        return MODEL_PRESETS["volcengine-coding"]
    if (slug in ("dashscope", "dashscope-intl") or "dashscope.aliyuncs.com" in url) \
            and "coding" in url:
        return MODEL_PRESETS["dashscope-coding"]
    if (slug == "qianfan" or "qianfan.baidubce.com" in url) and "coding" in url:
        return MODEL_PRESETS["qianfan-coding"]
    if slug == "longcat" or "longcat.chat" in url:
        return MODEL_PRESETS["longcat"]
    if slug in ("minimax", "minimax-cn", "minimax-int") or "minimax" in url:
        return MODEL_PRESETS["minimax"]
    return None


def guess_capabilities(model_id):
    m = model_id.lower()
    has = lambda *words: any(w in m for w in words)  # noqa: E731
    return {
        "text": True,
        "vision": has("vl", "vision", "visual", "image", "-v-", "4v"),
        "video": has("kimi", "gemini"),
        "thinking": has("thinking", "r1", "qwq", "qvq", "o1") or ("minimax" in m and "m2" in m),
        "tools": has("qwen", "gpt", "claude", "deepseek", "kimi", "glm", "gemini", "moonshot",
                     "minimax", "doubao"),
    }


def model_entry(model_id, name=None):
    return {"id": model_id, "name": name or model_id, "capabilities": guess_capabilities(model_id)}


def cmd_list_providers(_args):
    emit(PROVIDERS)


def cmd_list_models(args):
    key = os.environ.get("VELSARIO_API_KEY", "")
    base = args.base_url.strip().rstrip("/")
    preset = model_preset(args.provider_slug or "", base)
    if preset is not None:
        emit([model_entry(m) for m in preset])
        return
    if not re.match(r"(?i)^https?://", base):
        raise BridgeFailure("base URL must start with http:// or https://")
    headers = {}
    if args.api_type == "anthropic":
        url = base + "/models" if base.endswith("/v1") else base + "/v1/models"
        headers["anthropic-version"] = "2023-06-01"
        if key:
            headers["x-api-key"] = key
            headers["Authorization"] = f"Bearer {key}"
    else:
        url = base + "/models"
        if key:
            headers["Authorization"] = f"Bearer {key}"
    try:
        status, body = http_request("GET", url, headers)
    except NetworkError as e:
        raise BridgeFailure(str(e)) from None
    text = body.decode("utf-8", "replace")
    if status >= 400:
        prefix = "Anthropic API" if args.api_type == "anthropic" else "API"
        # Some providers echo the key they refused; the page may log this text.
        excerpt = text[:200].replace(key, "***") if key else text[:200]
        raise BridgeFailure(f"{prefix} {status}: {excerpt}")
    try:
        doc = json.loads(text)
    except ValueError:
        raise BridgeFailure("model list answer is not JSON") from None
    items = doc.get("data") if isinstance(doc, dict) else doc
    models = []
    for item in items if isinstance(items, list) else []:
        if not isinstance(item, dict):
            continue
        model_id = str(item.get("id") or "").strip()
        if model_id:
            models.append(model_entry(model_id, item.get("display_name") or model_id))
    if args.api_type != "anthropic":
        models.sort(key=lambda m: m["id"].lower())
    emit(models)


# ---------------------------------------------------------------------------------------------
# Skill metadata: the front matter of SKILL.md, a small YAML subset (mappings, lists, scalars,
# inline lists and block scalars).


def _scalar(text):
    text = text.strip()
    if not text:
        return None
    if text[0] == '"':
        try:
            return json.loads(text)
        except ValueError:
            return text.strip('"')
    if text[0] == "'" and text.endswith("'") and len(text) >= 2:
        return text[1:-1].replace("''", "'")
    if text.startswith("[") and text.endswith("]"):
        inner = text[1:-1].strip()
        return [_scalar(part) for part in inner.split(",")] if inner else []
    if text.startswith("{") and text.endswith("}"):
        try:
            return json.loads(text)
        except ValueError:
            return text
    if " #" in text:
        text = text.split(" #", 1)[0].rstrip()
    lowered = text.lower()
    if lowered in ("true", "yes"):
        return True
    if lowered in ("false", "no"):
        return False
    if lowered in ("null", "~"):
        return None
    if re.fullmatch(r"[-+]?\d+", text):
        return int(text)
    if re.fullmatch(r"[-+]?(\d+\.\d*|\.\d+)([eE][-+]?\d+)?", text):
        return float(text)
    return text


def _indent(line):
    return len(line) - len(line.lstrip(" "))


def _parse_block(lines, start, indent):
    """Parses lines at `indent` from `start`; answers (value, next index)."""
    i = start
    while i < len(lines) and not lines[i].strip():
        i += 1
    if i < len(lines) and lines[i].lstrip().startswith("- ") or \
            (i < len(lines) and lines[i].strip() == "-"):
        items = []
        while i < len(lines):
            line = lines[i]
            if not line.strip():
                i += 1
                continue
            if _indent(line) != indent or not line.lstrip().startswith("-"):
                break
            rest = line.lstrip()[1:]
            item_indent = indent + 1 + (len(rest) - len(rest.lstrip(" ")))
            rest = rest.strip()
            if re.match(r"^[^\s:'\"][^:]*:(\s|$)", rest):
                # A mapping item: its first key shares the dash's line.
                sub = [" " * item_indent + rest]
                j = i + 1
                while j < len(lines) and (not lines[j].strip() or _indent(lines[j]) > indent):
                    sub.append(lines[j])
                    j += 1
                value, _ = _parse_block(sub, 0, item_indent)
                items.append(value)
                i = j
            else:
                items.append(_scalar(rest))
                i += 1
        return items, i
    mapping = {}
    while i < len(lines):
        line = lines[i]
        if not line.strip() or line.lstrip().startswith("#"):
            i += 1
            continue
        if _indent(line) < indent:
            break
        if _indent(line) > indent or ":" not in line:
            i += 1
            continue
        key, rest = line.strip().split(":", 1)
        key = key.strip().strip("'\"")
        rest = rest.strip()
        i += 1
        if rest in ("|", ">", "|-", ">-", "|+", ">+"):
            block = []
            while i < len(lines) and (not lines[i].strip() or _indent(lines[i]) > indent):
                block.append(lines[i].strip())
                i += 1
            joiner = "\n" if rest.startswith("|") else " "
            mapping[key] = joiner.join(block).strip()
        elif rest:
            mapping[key] = _scalar(rest)
        else:
            j = i
            while j < len(lines) and not lines[j].strip():
                j += 1
            if j < len(lines) and (_indent(lines[j]) > indent or
                                   (_indent(lines[j]) == indent and
                                    lines[j].lstrip().startswith("-"))):
                mapping[key], i = _parse_block(lines, j, _indent(lines[j]))
            else:
                mapping[key] = None
    return mapping, i


def parse_front_matter(text):
    lines = text.lstrip("\ufeff").splitlines()
    if not lines or lines[0].strip() != "---":
        return {}
    try:
        end = next(i for i in range(1, len(lines)) if lines[i].strip() == "---")
    except StopIteration:
        return {}
    value, _ = _parse_block([line.replace("\t", "  ") for line in lines[1:end]], 0, 0)
    return value if isinstance(value, dict) else {}


# ---------------------------------------------------------------------------------------------
# Skills of a workspace: <workspace>/skills/<skill_id>/SKILL.md


SKILL_FILE = "SKILL.md"
SOURCE_FILE = ".skill-source.json"


def skills_root(workspace_dir):
    return Path(workspace_dir) / "skills"


def read_skill_meta(directory):
    try:
        return parse_front_matter((directory / SKILL_FILE).read_text(encoding="utf-8",
                                                                     errors="replace"))
    except OSError:
        return {}


def skill_dirs(workspace_dir):
    root = skills_root(workspace_dir)
    try:
        entries = sorted(root.iterdir(), key=lambda p: p.name)
    except OSError:
        return []
    return [p for p in entries
            if p.is_dir() and not p.is_symlink() and (p / SKILL_FILE).is_file()]


def skill_allowlist(workspace_dir):
    doc = read_json_file(Path(workspace_dir) / "data" / "skills.json")
    if isinstance(doc, dict) and isinstance(doc.get("external_allowlist"), list):
        return {str(x) for x in doc["external_allowlist"]}
    return None


def text_map(value):
    return {str(k): str(v) for k, v in value.items()} if isinstance(value, dict) else None


def optional_text(value):
    """A front-matter scalar as text (a number written bare is still a name); anything else None."""
    if isinstance(value, str):
        return value
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return str(value)
    return None


def skill_record(directory, allowlist):
    skill_file = directory / SKILL_FILE
    meta = read_skill_meta(directory)
    skill_id = directory.name
    system = meta.get("system") is True
    source = read_json_file(directory / SOURCE_FILE)
    config = meta.get("config")
    return {
        "skill_id": skill_id,
        "name": str(meta.get("name") or skill_id),
        "description": str(meta.get("description") or ""),
        "name_i18n": text_map(meta.get("name_i18n")),
        "description_i18n": text_map(meta.get("description_i18n")),
        "system": system,
        "enabled": system or allowlist is None or skill_id in allowlist,
        "tool_name": optional_text(meta.get("tool_name")),
        "category": optional_text(meta.get("category")),
        "path": str(skill_file),
        "source_url": optional_text(source.get("source_url")) if isinstance(source, dict) else None,
        "config": [f for f in config if isinstance(f, dict)] if isinstance(config, list) else None,
    }


def installed_skills(workspace_dir):
    allowlist = skill_allowlist(workspace_dir)
    return [skill_record(d, allowlist) for d in skill_dirs(workspace_dir)]


def find_skill(workspace_dir, name):
    """The installed skill named by folder (its id) or by its declared name."""
    skills = installed_skills(workspace_dir)
    for skill in skills:
        if skill["skill_id"] == name:
            return skill
    for skill in skills:
        if skill["name"] == name:
            return skill
    return None


def cmd_list_skills(args):
    emit({"skills": installed_skills(args.workspace_dir)})


def cmd_get_skill_config(args):
    skill = find_skill(args.workspace_dir, args.skill_name)
    if skill is None:
        emit({"error": f"skill not found: {args.skill_name}"})
        return
    env = read_env_file(args.workspace_dir)
    fields = skill["config"] or []
    # Which keys have a value, never the values: they may be secrets.
    configured = {str(f.get("key")): bool(str(env.get(str(f.get("key")), "")).strip())
                  for f in fields if f.get("key")}
    complete = all(configured.get(str(f.get("key")), False)
                   for f in fields if f.get("required") is True and f.get("key"))
    emit({"skill_id": skill["skill_id"], "name": skill["name"], "config": fields,
          "configured": configured, "config_complete": complete})


def safe_skill_folder_name(name):
    cleaned = re.sub(r"[^A-Za-z0-9_.\-]", "-", str(name)).strip(".-")
    return cleaned[:64] or "skill"


def copy_skill_tree(source, target):
    """Copies a skill folder; symbolic links and VCS folders are left behind (a link could
    lead anywhere on the disk)."""
    def ignore(directory, names):
        return [n for n in names
                if n in (".git", "__pycache__") or os.path.islink(os.path.join(directory, n))]
    shutil.copytree(source, target, ignore=ignore)


GITHUB_TREE = re.compile(r"^/([^/]+)/([^/@]+?)(?:\.git)?(?:/tree/([^/]+)(?:/(.+?))?)?/?$")


def resolve_skill_source(url):
    """(kind, location, wanted skill, sub-path) for an install source."""
    text = url.strip()
    selector = None
    short = re.match(r"^([A-Za-z0-9_.\-]+)/([A-Za-z0-9_.\-]+)(?:@([A-Za-z0-9_.\-]+))?$", text)
    if short and not os.path.exists(text):
        owner, repo, selector = short.groups()
        archive = base_url("VELSARIO_GITHUB_ARCHIVE_URL", "https://codeload.github.com")
        return "archive", f"{archive}/{owner}/{repo}/zip/HEAD", selector, None
    if text.lower().startswith("file://"):
        return "folder", urllib.parse.unquote(urllib.parse.urlsplit(text).path), None, None
    if not re.match(r"(?i)^https?://", text):
        path = os.path.expanduser(text)
        if os.path.isabs(path):
            return "folder", path, None, None
        raise BridgeFailure(f"unsupported skill source: {url}")
    if "@" in text.rsplit("/", 1)[-1]:
        text, selector = text.rsplit("@", 1)
    parts = urllib.parse.urlsplit(text)
    host = parts.netloc.lower()
    tree = GITHUB_TREE.match(parts.path)
    if host in ("github.com", "www.github.com") and tree:
        owner, repo, ref, sub = tree.groups()
        archive = base_url("VELSARIO_GITHUB_ARCHIVE_URL", "https://codeload.github.com")
        return "archive", f"{archive}/{owner}/{repo}/zip/{ref or 'HEAD'}", selector, sub
    if host in ("gitee.com", "www.gitee.com") and tree:
        owner, repo, ref, sub = tree.groups()
        gitee = base_url("VELSARIO_GITEE_BASE_URL", "https://gitee.com")
        return ("archive", f"{gitee}/{owner}/{repo}/repository/archive/{ref or 'master'}.zip",
                selector, sub)
    if parts.path.lower().endswith(".zip"):
        return "archive", text, selector, None
    raise BridgeFailure(f"unsupported skill source: {url}")


def extract_zip_safely(data, target):
    """Extracts an archive: no absolute or parent paths, no links, and a size limit."""
    try:
        archive = zipfile.ZipFile(io.BytesIO(data))
    except zipfile.BadZipFile:
        raise BridgeFailure("downloaded skill archive is not a ZIP file") from None
    entries = archive.infolist()
    if len(entries) > MAX_ARCHIVE_ENTRIES:
        raise BridgeFailure("skill archive has too many entries")
    if sum(e.file_size for e in entries) > MAX_EXTRACTED_BYTES:
        raise BridgeFailure("skill archive is too large")
    root = Path(target).resolve()
    budget = MAX_EXTRACTED_BYTES  # the sizes in the directory may lie; count what is written
    for entry in entries:
        name = entry.filename.replace("\\", "/")
        mode = entry.external_attr >> 16
        if stat.S_ISLNK(mode):
            continue
        parts = [p for p in name.split("/") if p not in ("", ".")]
        if name.startswith("/") or ".." in parts or not parts or re.match(r"^[A-Za-z]:", name):
            continue
        destination = root.joinpath(*parts)
        if entry.is_dir():
            destination.mkdir(parents=True, exist_ok=True)
            continue
        destination.parent.mkdir(parents=True, exist_ok=True)
        with archive.open(entry) as source, open(destination, "wb") as out:
            while chunk := source.read(1 << 16):
                budget -= len(chunk)
                if budget < 0:
                    raise BridgeFailure("skill archive is too large")
                out.write(chunk)


def find_skill_folders(root):
    found = []
    for directory, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in (".git", "node_modules")
                         and not os.path.islink(os.path.join(directory, d)))
        if SKILL_FILE in files:
            found.append(Path(directory))
    return found


def choose_skill_folders(root, selector, sub_path):
    found = find_skill_folders(root)
    if not found:
        raise BridgeFailure("no SKILL.md found in the skill source")
    tops = [p for p in Path(root).iterdir() if p.is_dir()]
    # Repository archives hold one top folder (<repo>-<ref>); paths are relative to it.
    base = tops[0] if len(tops) == 1 and not (Path(root) / SKILL_FILE).exists() else Path(root)
    if sub_path:
        wanted = sub_path.strip("/")
        found = [p for p in found if p.relative_to(base).as_posix() == wanted]
    if selector:
        found = [p for p in found
                 if p.name == selector or str(read_skill_meta(p).get("name") or "") == selector]
    if not found:
        raise BridgeFailure(f"skill not found in the source: {selector or sub_path}")
    top_level = [p for p in found if p == base]
    return top_level or found


def install_name(folder, source_root, kind):
    """A skill folder is named after its directory; a source that is itself one skill (a
    chosen folder, a repository root) is named after the skill's declared name."""
    whole_source = folder == source_root or (kind != "folder" and folder.parent == source_root)
    declared = read_skill_meta(folder).get("name") if whole_source else None
    return safe_skill_folder_name(declared or folder.name)


def cmd_install_skill(args):
    kind, location, selector, sub_path = resolve_skill_source(args.url)
    with tempfile.TemporaryDirectory(prefix="skill-install-") as scratch:
        if kind == "folder":
            source_root = Path(location)
            if not (source_root / SKILL_FILE).is_file() and not find_skill_folders(source_root):
                raise BridgeFailure(f"no SKILL.md found in {location}")
        else:
            try:
                status, data = http_request("GET", location, {"Accept": "*/*"}, timeout=120)
            except NetworkError as e:
                raise BridgeFailure(f"download failed: {e}") from None
            if status >= 400:
                raise BridgeFailure(f"download failed: HTTP {status}")
            source_root = Path(scratch) / "src"
            source_root.mkdir()
            extract_zip_safely(data, source_root)
        folders = choose_skill_folders(source_root, selector, sub_path)
        skills = skills_root(args.workspace_dir)
        skills.mkdir(parents=True, exist_ok=True)
        targets = [(folder, skills / install_name(folder, source_root, kind))
                   for folder in folders]
        # Nothing is copied when any of the skills is there already.
        for _, target in targets:
            if target.exists():
                raise BridgeFailure(f"该技能已安装 (skill already installed): {target.name}")
        installed = []
        for folder, target in targets:
            copy_skill_tree(folder, target)
            (target / SOURCE_FILE).write_text(json.dumps({"source_url": args.url.strip()}),
                                              encoding="utf-8")
            installed.append({"skill_id": target.name, "path": str(target / SKILL_FILE)})
    emit({"ok": True, "installed": installed})


def cmd_uninstall_skill(args):
    name = args.skill_name
    if not name or "/" in name or "\\" in name or name in (".", "..") or "\0" in name:
        raise BridgeFailure(f"invalid skill name: {name}")
    skill = find_skill(args.workspace_dir, name)
    if skill is None:
        raise BridgeFailure(f"skill not found: {name}")
    if skill["system"]:
        raise BridgeFailure(f"system skills cannot be uninstalled: {name}")
    shutil.rmtree(skills_root(args.workspace_dir) / skill["skill_id"])
    emit({"ok": True, "removed": skill["skill_id"]})


def cmd_list_marketplace(_args):
    service = base_url("VELSARIO_SKILL_SEARCH_URL", "https://skills.sh")
    try:
        status, doc = http_json("GET", f"{service}/api/search?q=agent", timeout=15)
    except NetworkError as e:
        emit({"skills": [], "error": str(e)})
        return
    if status >= 400 or not isinstance(doc, dict):
        emit({"skills": [], "error": f"HTTP {status}: search answer not usable"})
        return
    emit({"skills": doc.get("skills") if isinstance(doc.get("skills"), list) else []})


# ---------------------------------------------------------------------------------------------
# Health checks


ENDPOINT_LISTS = ("endpoints", "compiler_endpoints", "stt_endpoints")


def check_endpoint(endpoint, env):
    name = str(endpoint.get("name") or "")
    result = {"name": name, "status": "unknown", "latency_ms": None, "error": None}
    if endpoint.get("enabled") is False:
        result["status"] = "disabled"
        return result
    base = str(endpoint.get("base_url") or "").rstrip("/")
    if not re.match(r"(?i)^https?://", base):
        result.update(status="unhealthy", error="invalid base_url")
        return result
    key_env = str(endpoint.get("api_key_env") or "")
    key = env.get(key_env) or os.environ.get(key_env, "") if key_env else ""
    headers = {}
    if endpoint.get("api_type") == "anthropic":
        url = base + "/models" if base.endswith("/v1") else base + "/v1/models"
        headers["anthropic-version"] = "2023-06-01"
        if key:
            headers["x-api-key"] = key
    else:
        url = base + "/models"
    if key:
        headers["Authorization"] = f"Bearer {key}"
    started = time.monotonic()
    try:
        status, _ = http_request("GET", url, headers, timeout=15)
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
    doc = read_json_file(Path(args.workspace_dir) / "data" / "llm_endpoints.json")
    if not isinstance(doc, dict):
        emit({"endpoints": [], "error": "endpoint file missing or unreadable"})
        return
    endpoints = [e for lst in ENDPOINT_LISTS for e in (doc.get(lst) or [])
                 if isinstance(e, dict) and e.get("name")]
    if args.endpoint_name is not None:
        endpoints = [e for e in endpoints if e.get("name") == args.endpoint_name]
        if not endpoints:
            emit({"endpoints": [], "error": f"endpoint not found: {args.endpoint_name}"})
            return
    env = read_env_file(args.workspace_dir)
    emit({"endpoints": [check_endpoint(e, env) for e in endpoints]})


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
    emit({"channels": [check_channel(key, req, env) for key, req in channels]})


def cmd_ensure_channel_deps(args):
    if not Path(args.workspace_dir).is_dir():
        raise BridgeFailure(f"workspace folder not found: {args.workspace_dir}")
    # The channels this bridge speaks to need nothing beyond the standard library.
    emit({"ok": True, "channels": enabled_channels(read_env_file(args.workspace_dir)),
          "installed": []})


# ---------------------------------------------------------------------------------------------
# Feishu: device-code authorisation that creates a bot app, and credential validation.


def feishu_base(domain):
    value = (domain or "").strip() or "feishu"
    if value.lower() == "feishu":
        return base_url("VELSARIO_FEISHU_BASE_URL", "https://open.feishu.cn")
    if value.lower() == "lark":
        return base_url("VELSARIO_LARK_BASE_URL", "https://open.larksuite.com")
    if re.match(r"(?i)^https?://", value):
        return value.rstrip("/")
    raise ValueError(f"unknown Feishu domain: {value}")


def cmd_feishu_onboard_start(args):
    base = feishu_base_or_none(args.domain)
    if base is None:
        emit({"error": f"unknown Feishu domain: {args.domain}"})
        return
    emit_start("POST", base + "/oauth/v1/device/code",
               {"device_code": ["device_code"],
                "verification_uri": ["verification_uri_complete", "verification_uri"]},
               {"scope": "bot:create"})


FEISHU_TERMINAL = ("expired_token", "access_denied")


def cmd_feishu_onboard_poll(args):
    url = feishu_base_or_none(args.domain)
    if url is None:
        emit({"status": "error", "error": f"unknown Feishu domain: {args.domain}"})
        return
    try:
        status, doc = http_json("POST", url + "/oauth/v1/device/token",
                                json_body={"device_code": args.device_code})
    except NetworkError as e:
        emit({"status": "pending", "detail": str(e)})  # a passing failure: keep polling
        return
    data = doc.get("data") if isinstance(doc, dict) and isinstance(doc.get("data"), dict) \
        else doc if isinstance(doc, dict) else {}
    if data.get("app_id") and data.get("app_secret"):
        emit({"app_id": data["app_id"], "app_secret": data["app_secret"]})
        return
    error = str(data.get("error") or (doc or {}).get("error") or "")
    if error in FEISHU_TERMINAL:
        emit({"status": error, "error": error})
    else:
        emit({"status": error or "authorization_pending", "http_status": status})


def feishu_base_or_none(domain):
    try:
        return feishu_base(domain)
    except ValueError:
        return None


def verify_feishu(app_id, app_secret, domain):
    try:
        data = platform_call("POST", feishu_base(domain) +
                             "/open-apis/auth/v3/tenant_access_token/internal",
                             {"app_id": app_id, "app_secret": app_secret})
    except (NetworkError, ValueError) as e:
        return {"status": "error", "valid": False, "error": str(e)}
    if not data.get("tenant_access_token"):
        return {"status": "error", "valid": False, "error": "no access token in the answer"}
    return {"status": "ok", "valid": True}


def cmd_feishu_validate(args):
    emit({"app_id": args.app_id, **verify_feishu(args.app_id, args.app_secret, args.domain)})


# ---------------------------------------------------------------------------------------------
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
    elif data.get("bot_id") and data.get("secret"):
        emit({"status": "confirmed", "bot_id": data["bot_id"], "secret": data["secret"]})
    elif data.get("status") in ("expired", "error"):
        emit({"status": data["status"], "error": data.get("error") or data.get("message")})
    else:
        emit({"status": str(data.get("status") or "waiting")})


# ---------------------------------------------------------------------------------------------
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
    state = str(data.get("status") or "waiting")
    if state == "ok" and data.get("developer_id"):
        return {"status": "ok", "developer_id": data["developer_id"]}
    if state in ("expired", "error"):
        return {"status": "error", "message": data.get("message") or "QR code expired"}
    return {"status": "waiting"}


def cmd_qqbot_onboard_poll(args):
    emit(qqbot_login_state(args.session_id))


def cmd_qqbot_onboard_poll_and_create(args):
    login = qqbot_login_state(args.session_id)
    if login["status"] != "ok":
        emit({"error": login.get("message") or "login not confirmed yet"})
        return
    try:
        data = platform_call("POST", qqbot_base() + "/bot/create",
                             {"session_id": args.session_id,
                              "developer_id": login["developer_id"]})
    except (NetworkError, ValueError) as e:
        emit({"error": str(e)})
        return
    if data.get("app_id") and data.get("app_secret"):
        emit({"app_id": data["app_id"], "app_secret": data["app_secret"]})
    elif data.get("app_id"):
        emit({"app_id": data["app_id"], "needs_secret": True})
    else:
        emit({"error": "bot creation answer lacks app_id"})


def cmd_qqbot_onboard_create(_args):
    emit({"error": "bot creation needs a logged-in QR session; "
                   "use qqbot-onboard-poll-and-create --session-id"})


def verify_qqbot(app_id, app_secret):
    url = base_url("VELSARIO_QQBOT_API_BASE_URL", "https://bots.qq.com") + "/app/getAppAccessToken"
    try:
        status, doc = http_json("POST", url, json_body={"appId": app_id, "clientSecret": app_secret})
    except NetworkError as e:
        return {"status": "error", "valid": False, "error": str(e)}
    if status < 400 and isinstance(doc, dict) and doc.get("access_token"):
        return {"status": "ok", "valid": True}
    message = doc.get("message") if isinstance(doc, dict) else None
    return {"status": "error", "valid": False, "error": f"HTTP {status}: {message or 'refused'}"}


def cmd_qqbot_validate(args):
    emit({"app_id": args.app_id, **verify_qqbot(args.app_id, args.app_secret)})


# ---------------------------------------------------------------------------------------------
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
    state = str(data.get("status") or "wait")
    token = data.get("bot_token") or data.get("token")
    if state == "confirmed" and token:
        emit({"status": "confirmed", "token": token})
    elif state in ("scaned", "expired"):
        emit({"status": state})
    elif state == "error":
        emit({"status": "error", "message": data.get("message") or "login failed"})
    else:
        emit({"status": "waiting"})


# ---------------------------------------------------------------------------------------------
# Command line


def build_parser():
    parser = argparse.ArgumentParser(prog="python -m zelmorvin.velsario.bridge")
    sub = parser.add_subparsers(dest="command", required=True)

    def command(name, handler, *flags):
        p = sub.add_parser(name)
        for flag, required in flags:
            p.add_argument(flag, required=required)
        p.set_defaults(handler=handler)

    ws = ("--workspace-dir", True)
    command("list-providers", cmd_list_providers)
    command("list-models", cmd_list_models, ("--api-type", True), ("--base-url", True),
            ("--provider-slug", False))
    command("list-skills", cmd_list_skills, ws)
    command("install-skill", cmd_install_skill, ws, ("--url", True))
    command("uninstall-skill", cmd_uninstall_skill, ws, ("--skill-name", True))
    command("get-skill-config", cmd_get_skill_config, ws, ("--skill-name", True))
    command("list-marketplace", cmd_list_marketplace)
    command("health-check-endpoint", cmd_health_check_endpoint, ws, ("--endpoint-name", False))
    command("health-check-im", cmd_health_check_im, ws, ("--channel", False))
    command("ensure-channel-deps", cmd_ensure_channel_deps, ws)
    command("feishu-onboard-start", cmd_feishu_onboard_start, ("--domain", False))
    command("feishu-onboard-poll", cmd_feishu_onboard_poll, ("--domain", False),
            ("--device-code", True))
    command("feishu-validate", cmd_feishu_validate, ("--app-id", True), ("--app-secret", True),
            ("--domain", False))
    command("wecom-onboard-start", cmd_wecom_onboard_start)
    command("wecom-onboard-poll", cmd_wecom_onboard_poll, ("--scode", True))
    command("qqbot-onboard-start", cmd_qqbot_onboard_start)
    command("qqbot-onboard-poll", cmd_qqbot_onboard_poll, ("--session-id", True))
    command("qqbot-onboard-poll-and-create", cmd_qqbot_onboard_poll_and_create,
            ("--session-id", True))
    command("qqbot-onboard-create", cmd_qqbot_onboard_create)
    command("qqbot-validate", cmd_qqbot_validate, ("--app-id", True), ("--app-secret", True))
    command("wechat-onboard-start", cmd_wechat_onboard_start)
    command("wechat-onboard-poll", cmd_wechat_onboard_poll, ("--qrcode", True))
    return parser


def main(argv=None):
    args = build_parser().parse_args(argv)
    try:
        args.handler(args)
    except BridgeFailure as e:
        sys.stderr.write(f"{e}\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
