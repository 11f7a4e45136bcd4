// The language-model providers the page knows without asking the backend.
import type { ApiType } from "../api/endpointFile";

export interface ProviderInfo {
  name: string;
  slug: string;
  api_type: ApiType | string;
  default_base_url: string;
  coding_plan_base_url?: string;
  coding_plan_api_type?: ApiType | string;
  api_key_env_suggestion: string;
  supports_model_list: boolean;
  supports_capability_api: boolean;
  registry_class: string;
  default_context_window?: number;
  default_max_tokens?: number;
  requires_api_key?: boolean;
  is_local?: boolean;
  note?: string;
}

type Row = [
  slug: string,
  name: string,
  baseUrl: string,
  keyEnv: string,
  registry: string,
  extra?: Partial<ProviderInfo>,
];

const LARGE_CONTEXT = { default_context_window: 200000, default_max_tokens: 8192 };
const coding = (api: ApiType, url: string): Partial<ProviderInfo> => ({
  coding_plan_api_type: api,
  coding_plan_base_url: url,
});

const ROWS: Row[] = [
  ["anthropic", "Anthropic", "https://api.anthropic.com", "ANTHROPIC_API_KEY", "AnthropicRegistry", { api_type: "anthropic" }],
  ["openai", "OpenAI", "https://api.openai.com/v1", "OPENAI_API_KEY", "OpenAIRegistry"],
  ["dashscope", "阿里云 DashScope（中国区）", "https://dashscope.aliyuncs.com/compatible-mode/v1", "DASHSCOPE_API_KEY", "DashScopeRegistry",
    coding("openai", "https://coding.dashscope.aliyuncs.com/v1")],
  ["dashscope-intl", "Alibaba DashScope (International)", "https://dashscope-intl.aliyuncs.com/compatible-mode/v1", "DASHSCOPE_API_KEY",
    "DashScopeInternationalRegistry", coding("openai", "https://coding-intl.dashscope.aliyuncs.com/v1")],
  ["kimi-cn", "Kimi（月之暗面·中国区）", "https://api.moonshot.cn/v1", "KIMI_API_KEY", "KimiChinaRegistry",
    { ...coding("anthropic", "https://api.kimi.com/coding/"), ...LARGE_CONTEXT }],
  ["kimi-int", "Kimi（月之暗面·国际区）", "https://api.moonshot.ai/v1", "KIMI_API_KEY", "KimiInternationalRegistry",
    { ...coding("anthropic", "https://api.moonshot.ai/anthropic"), ...LARGE_CONTEXT }],
  ["minimax-cn", "MiniMax（中国区）", "https://api.minimaxi.com/v1", "MINIMAX_API_KEY", "MiniMaxChinaRegistry",
    { ...coding("anthropic", "https://api.minimaxi.com/anthropic"), ...LARGE_CONTEXT, supports_model_list: false }],
  ["minimax-int", "MiniMax（国际区）", "https://api.minimax.io/v1", "MINIMAX_API_KEY", "MiniMaxInternationalRegistry",
    { ...coding("anthropic", "https://api.minimax.io/anthropic"), ...LARGE_CONTEXT, supports_model_list: false }],
  ["deepseek", "DeepSeek", "https://api.deepseek.com/v1", "DEEPSEEK_API_KEY", "DeepSeekRegistry"],
  ["openrouter", "OpenRouter", "https://openrouter.ai/api/v1", "OPENROUTER_API_KEY", "OpenRouterRegistry",
    { supports_capability_api: true }],
  ["siliconflow", "硅基流动 SiliconFlow（中国区）", "https://api.siliconflow.cn/v1", "SILICONFLOW_API_KEY", "SiliconFlowRegistry"],
  ["siliconflow-intl", "SiliconFlow (International)", "https://api.siliconflow.com/v1", "SILICONFLOW_API_KEY",
    "SiliconFlowInternationalRegistry"],
  ["volcengine", "火山引擎 (Volcengine)", "https://ark.cn-beijing.volces.com/api/v3", "ARK_API_KEY", "VolcEngineRegistry",
    { ...coding("anthropic", "https://ark.cn-beijing.volces.com/api/coding"), ...LARGE_CONTEXT }],
  ["zhipu-cn", "智谱 AI (Zhipu·中国区)", "https://open.bigmodel.cn/api/paas/v4", "ZHIPU_API_KEY", "ZhipuChinaRegistry",
    coding("anthropic", "https://open.bigmodel.cn/api/anthropic")],
  ["zhipu-int", "Zhipu AI (International)", "https://api.z.ai/api/paas/v4", "ZHIPU_API_KEY", "ZhipuInternationalRegistry",
    coding("anthropic", "https://api.z.ai/api/anthropic")],
  ["qianfan", "百度千帆 (Qianfan)", "https://qianfan.baidubce.com/v2", "QIANFAN_API_KEY", "OpenAIRegistry",
    coding("openai", "https://qianfan.baidubce.com/v2/coding")],
  ["hunyuan", "腾讯混元 (Hunyuan)", "https://api.hunyuan.cloud.tencent.com/v1", "HUNYUAN_API_KEY", "OpenAIRegistry"],
  ["gemini", "Google Gemini", "https://generativelanguage.googleapis.com/v1beta/openai/", "GEMINI_API_KEY", "OpenAIRegistry"],
  ["xai", "xAI (Grok)", "https://api.x.ai/v1", "XAI_API_KEY", "OpenAIRegistry"],
  ["mistral", "Mistral AI", "https://api.mistral.ai/v1", "MISTRAL_API_KEY", "OpenAIRegistry"],
  ["nvidia-nim", "NVIDIA NIM (Build API)", "https://integrate.api.nvidia.com/v1", "NVIDIA_API_KEY", "OpenAIRegistry",
    { note: "llm.providerNote.nvidiaNim" }],
  ["groq", "Groq", "https://api.groq.com/openai/v1", "GROQ_API_KEY", "OpenAIRegistry"],
  ["together", "Together AI", "https://api.together.xyz/v1", "TOGETHER_API_KEY", "OpenAIRegistry"],
  ["fireworks", "Fireworks AI", "https://api.fireworks.ai/inference/v1", "FIREWORKS_API_KEY", "OpenAIRegistry"],
  ["cohere", "Cohere", "https://api.cohere.ai/compatibility/v1", "COHERE_API_KEY", "OpenAIRegistry"],
  ["yunwu", "云雾 API (YUNWU)", "https://yunwu.ai/v1", "YUNWU_API_KEY", "OpenAIRegistry"],
  ["longcat", "美团 LongCat (龙猫)", "https://api.longcat.chat/openai", "LONGCAT_API_KEY", "OpenAIRegistry",
    coding("anthropic", "https://api.longcat.chat/anthropic")],
  ["iflow", "心流 (iFlow)", "https://apis.iflow.cn/v1", "IFLOW_API_KEY", "OpenAIRegistry"],
  ["ollama", "Ollama (本地)", "http://localhost:11434/v1", "OLLAMA_API_KEY", "OpenAIRegistry",
    { requires_api_key: false, is_local: true }],
  ["lmstudio", "LM Studio (本地)", "http://localhost:1234/v1", "LMSTUDIO_API_KEY", "OpenAIRegistry",
    { requires_api_key: false, is_local: true }],
  ["custom", "自定义服务商", "", "CUSTOM_API_KEY", "OpenAIRegistry"],
];

export const PROVIDER_CATALOG: readonly ProviderInfo[] = ROWS.map(([slug, name, baseUrl, keyEnv, registry, extra]) => ({
  name,
  slug,
  api_type: "openai",
  default_base_url: baseUrl,
  api_key_env_suggestion: keyEnv,
  supports_model_list: true,
  supports_capability_api: false,
  registry_class: registry,
  ...extra,
}));
