// Fixed model lists for providers whose listing is missing or not usable, and the
// capability guess from a model id.

export type CapabilityMap = Record<string, boolean>;

export interface ModelEntry {
  id: string;
  name: string;
  capabilities: CapabilityMap;
}

const has = (id: string, parts: readonly string[]) => parts.some((part) => id.includes(part));

export function guessCapabilities(modelId: string): CapabilityMap {
  const id = modelId.toLowerCase();
  return {
    text: true,
    vision: has(id, ["vl", "vision", "visual", "image", "-v-", "4v"]),
    video: has(id, ["kimi", "gemini"]),
    thinking: has(id, ["thinking", "r1", "qwq", "qvq", "o1"]) || (id.includes("minimax") && id.includes("m2")),
    tools: has(id, ["qwen", "gpt", "claude", "deepseek", "kimi", "glm", "gemini", "moonshot", "minimax", "doubao"]),
  };
}

export function modelEntry(id: string, name = id): ModelEntry {
  return { id, name, capabilities: guessCapabilities(id) };
}

export type PresetId = "volcengineCoding" | "dashscopeCoding" | "qianfanCoding" | "longcat" | "minimax";

export const MODEL_PRESETS: Record<PresetId, readonly string[]> = {
  volcengineCoding: ["doubao-seed-2.0-code", "doubao-seed-code", "glm-4.7", "deepseek-v3.2", "kimi-k2-thinking", "kimi-k2.5"],
  dashscopeCoding: [
    "qwen3.5-plus",
    "kimi-k2.5",
    "glm-5",
    "MiniMax-M2.5",
    "qwen3-max-2026-01-23",
    "qwen3-coder-next",
    "qwen3-coder-plus",
    "glm-4.7",
  ],
  qianfanCoding: ["kimi-k2.5", "deepseek-v3.2", "glm-5", "minimax-m2.5"],
  longcat: ["LongCat-Flash-Chat", "LongCat-Flash-Thinking", "LongCat-Flash-Thinking-2601", "LongCat-Flash-Lite"],
  minimax: ["MiniMax-M2.7", "MiniMax-M2.5", "MiniMax-M2.5-highspeed", "MiniMax-M2.1", "MiniMax-M2.1-highspeed", "MiniMax-M2"],
};

export function presetModels(preset: PresetId): ModelEntry[] {
  return MODEL_PRESETS[preset].map((id) => modelEntry(id));
}

const VOLCENGINE_HOST = "volces.com";
const DASHSCOPE_HOST = "dashscope.aliyuncs.com";
const QIANFAN_HOST = "qianfan.baidubce.com";
const LONGCAT_HOST = "longcat.chat";

export function isMiniMax(slug: string, baseUrl: string): boolean {
  const s = slug.toLowerCase();
  const url = baseUrl.toLowerCase();
  return ["minimax", "minimax-cn", "minimax-int"].includes(s) || url.includes("minimax");
}

/** The preset that replaces a listing request, first match wins; MiniMax is left to the listing paths. */
export function listingPreset(slug: string, baseUrl: string): PresetId | null {
  const s = slug.toLowerCase();
  const url = baseUrl.toLowerCase();
  if ((s === "volcengine" || url.includes(VOLCENGINE_HOST)) && url.includes("/api/coding")) return "volcengineCoding";
  if ((s === "dashscope" || s === "dashscope-intl" || url.includes(DASHSCOPE_HOST)) && url.includes("coding"))
    return "dashscopeCoding";
  if ((s === "qianfan" || url.includes(QIANFAN_HOST)) && url.includes("coding")) return "qianfanCoding";
  if (s === "longcat" || url.includes(LONGCAT_HOST)) return "longcat";
  return null;
}
