// Lines of the onboarding log file: its label, its header and the time stamps.
import type { EnvMap } from "../api/envText";
import type { SavedEndpoint } from "../api/endpointFile";

const two = (n: number) => String(n).padStart(2, "0");

/** "HH:MM:SS" in local time. */
export function clockText(date: Date): string {
  return `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`;
}

/** The UTC time as "YYYY-MM-DD_HH-MM-SS". */
export function logDateLabel(date: Date): string {
  return date.toISOString().slice(0, 19).replace("T", "_").replace(/:/g, "-");
}

/** The header block: endpoints without keys, channel keys only as set or not set. */
export function logHeaderLines(endpoints: readonly SavedEndpoint[], draft: EnvMap, channelKeys: readonly string[]): string[] {
  const lines = ["", "=== LLM 配置 ==="];
  if (endpoints.length === 0) lines.push("  (无)");
  for (const ep of endpoints) {
    lines.push(`  - ${ep.name}: base_url=${ep.base_url}, model=${ep.model}, api_key_env=${ep.api_key_env || "(无)"}`);
  }
  lines.push("", "=== IM 配置（仅键名，不记录密钥值）===");
  for (const key of channelKeys) {
    lines.push(`  - ${key}: ${hasValue(draft, key) ? "(已设置)" : "(未设置)"}`);
  }
  lines.push("", "=== 流程日志 ===");
  return lines;
}

export function hasValue(draft: EnvMap, key: string): boolean {
  return String(draft[key] ?? "").trim() !== "";
}
