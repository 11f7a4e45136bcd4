"""Model providers: the catalogue, fixed model lists for providers without a usable listing,
and a provider's model list read from its API."""

import os

from .local_files import parse_json, text_of
from .output import MAX_LIST_ENTRIES, BridgeFailure, emit
from .shown_text import holds_control, shown
from .web_request import (NetworkError, http_request, joined_url, key_problem, time_limit,
                          url_path)

MODEL_LIST_SECONDS = 30
# Longer is no model id.
MAX_MODEL_ID_CHARS = 256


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



def models_url(base, api_type):
    if api_type == "anthropic":
        v1 = url_path(base).rstrip("/").endswith("/v1")
        return joined_url(base, "/models" if v1 else "/v1/models")
    return joined_url(base, "/models")


def listed_models(doc, api_type):
    """The entries of a listing answer that name a model, sorted by id unless the provider's
    order counts, at most MAX_LIST_ENTRIES."""
    items = doc.get("data") if isinstance(doc, dict) else doc
    found = []
    for item in items if isinstance(items, list) else []:
        if not isinstance(item, dict):
            continue
        model_id = text_of(item.get("id")).strip()
        if not model_id or len(model_id) > MAX_MODEL_ID_CHARS or holds_control(model_id):
            continue
        name = text_of(item.get("display_name"))
        found.append((model_id, name if 0 < len(name) <= MAX_MODEL_ID_CHARS and
                      not holds_control(name) else model_id))
    if api_type != "anthropic":
        found.sort(key=lambda entry: entry[0].lower())
    return [model_entry(model_id, name) for model_id, name in found[:MAX_LIST_ENTRIES]]


def cmd_list_models(args):
    key = os.environ.get("VELSARIO_API_KEY", "")
    problem = key_problem(key, "the API key")
    if problem:
        raise BridgeFailure(problem)
    base = args.base_url.strip()
    preset = model_preset(args.provider_slug or "", base.rstrip("/"))
    if preset is not None:
        emit([model_entry(m) for m in preset])
        return
    headers = {}
    if args.api_type == "anthropic":
        headers["anthropic-version"] = "2023-06-01"
        if key:
            headers["x-api-key"] = key
    if key:
        headers["Authorization"] = f"Bearer {key}"
    try:
        url = models_url(base, args.api_type)
        status, body = http_request("GET", url, headers, limit=time_limit(MODEL_LIST_SECONDS))
    except NetworkError as e:
        raise BridgeFailure(str(e)) from None
    if status >= 400:
        prefix = "Anthropic API" if args.api_type == "anthropic" else "API"
        # Some providers echo the key they refused; the page may log this text.
        raise BridgeFailure(f"{prefix} {status}: {shown(body.decode('utf-8', 'replace'))}")
    doc = parse_json(body)
    if doc is None:
        raise BridgeFailure("model list answer is not JSON")
    emit(listed_models(doc, args.api_type))
