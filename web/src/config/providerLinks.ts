// Per-provider extras shown by the endpoint dialogs: the API-key console page and
// the recommended speech-to-text models.

const MOONSHOT_CN = "https://platform.moonshot.cn/console/api-keys";
const MINIMAX_CN = "https://platform.minimaxi.com/user-center/basic-information/interface-key";
const ZHIPU_CN = "https://open.bigmodel.cn/usercenter/apikeys";

const CONSOLE_LINKS: Record<string, string> = {
  openai: "https://platform.openai.com/api-keys",
  anthropic: "https://console.anthropic.com/settings/keys",
  moonshot: MOONSHOT_CN,
  kimi: MOONSHOT_CN,
  "kimi-cn": MOONSHOT_CN,
  "kimi-int": "https://platform.moonshot.ai/console/api-keys",
  dashscope: "https://dashscope.console.aliyun.com/apiKey",
  minimax: MINIMAX_CN,
  "minimax-cn": MINIMAX_CN,
  "minimax-int": "https://www.minimax.io/platform/user-center/basic-information/interface-key",
  deepseek: "https://platform.deepseek.com/api_keys",
  openrouter: "https://openrouter.ai/keys",
  siliconflow: "https://cloud.siliconflow.cn/account/ak",
  volcengine: "https://console.volcengine.com/ark/region:ark+cn-beijing/apiKey",
  zhipu: ZHIPU_CN,
  "zhipu-cn": ZHIPU_CN,
  "zhipu-int": "https://z.ai/manage-apikey/apikey-list",
  yunwu: "https://yunwu.ai/token",
  ollama: "https://ollama.com/library",
  lmstudio: "https://lmstudio.ai/",
};

export function providerConsoleUrl(slug: string): string | null {
  return CONSOLE_LINKS[slug.toLowerCase()] ?? null;
}

export interface SttModelChoice {
  id: string;
  note: string;
}

const SILICONFLOW_STT: SttModelChoice[] = [
  { id: "FunAudioLLM/SenseVoiceSmall", note: "推荐" },
  { id: "TeleAI/TeleSpeechASR", note: "" },
];

const STT_MODELS: Record<string, SttModelChoice[]> = {
  openai: [
    { id: "gpt-4o-transcribe", note: "推荐" },
    { id: "whisper-1", note: "" },
  ],
  dashscope: [{ id: "qwen3-asr-flash", note: "推荐 (文件识别 ≤5min)" }],
  "dashscope-intl": [{ id: "qwen3-asr-flash", note: "recommended (file ≤5min)" }],
  groq: [
    { id: "whisper-large-v3-turbo", note: "推荐" },
    { id: "whisper-large-v3", note: "" },
  ],
  siliconflow: SILICONFLOW_STT,
  "siliconflow-intl": SILICONFLOW_STT,
};

/** Recommended speech-to-text models; the first one is preselected. */
export function recommendedSttModels(slug: string): SttModelChoice[] {
  return STT_MODELS[slug] ?? [];
}
