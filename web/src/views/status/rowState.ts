// How an endpoint row and a messaging channel row show their state.
import type { EnvMap } from "../../api/envText";
import type { EndpointHealth, EndpointSummaryItem, ImChannelHealth } from "../../api/statusData";

export type Dot = "healthy" | "degraded" | "unhealthy" | "unknown" | "disabled";

export interface ImStatusChannel {
  enableKey: string;
  /** A fixed name, or the language key of one. */
  name: string;
  nameKey?: string;
  requiredKeys: string[];
}

export const IM_STATUS_CHANNELS: readonly ImStatusChannel[] = [
  { enableKey: "TELEGRAM_ENABLED", name: "Telegram", requiredKeys: ["TELEGRAM_BOT_TOKEN"] },
  { enableKey: "FEISHU_ENABLED", name: "", nameKey: "status.feishu", requiredKeys: ["FEISHU_APP_ID", "FEISHU_APP_SECRET"] },
  {
    enableKey: "WEWORK_ENABLED",
    name: "",
    nameKey: "status.wework",
    requiredKeys: ["WEWORK_CORP_ID", "WEWORK_TOKEN", "WEWORK_ENCODING_AES_KEY"],
  },
  { enableKey: "WEWORK_WS_ENABLED", name: "", nameKey: "status.weworkWs", requiredKeys: ["WEWORK_WS_BOT_ID", "WEWORK_WS_SECRET"] },
  { enableKey: "DINGTALK_ENABLED", name: "", nameKey: "status.dingtalk", requiredKeys: ["DINGTALK_CLIENT_ID", "DINGTALK_CLIENT_SECRET"] },
  { enableKey: "ONEBOT_ENABLED", name: "OneBot", requiredKeys: [] },
  { enableKey: "QQBOT_ENABLED", name: "", nameKey: "status.qqbot", requiredKeys: ["QQBOT_APP_ID", "QQBOT_APP_SECRET"] },
  { enableKey: "WECHAT_ENABLED", name: "", nameKey: "status.wechat", requiredKeys: ["WECHAT_TOKEN"] },
];

export const channelId = (channel: ImStatusChannel) => channel.enableKey.replace(/_ENABLED$/, "").toLowerCase();

const ERROR_SHOWN = 30;

export interface EndpointRowState {
  dot: Dot;
  /** The shown text; `keyMissing` asks for the localised "key missing". */
  text: string;
  keyMissing: boolean;
  /** The full error behind a shortened text, copied on click. */
  error: string | null;
}

export function endpointRowState(item: EndpointSummaryItem, health: EndpointHealth | undefined): EndpointRowState {
  if (!health) {
    // a key state that could not be read is not shown as a missing key
    return item.keyPresent === false
      ? { dot: "unhealthy", text: "", keyMissing: true, error: null }
      : { dot: "unknown", text: "—", keyMissing: false, error: null };
  }
  const dot: Dot = health.status === "healthy" ? "healthy" : health.status === "degraded" ? "degraded" : "unhealthy";
  if (health.status === "healthy") {
    return { dot, text: health.latencyMs !== null && health.latencyMs !== undefined ? `${health.latencyMs}ms` : "OK", keyMissing: false, error: null };
  }
  const error = health.error ?? "";
  const chars = Array.from(error);
  const text = chars.length > ERROR_SHOWN ? `${chars.slice(0, ERROR_SHOWN).join("")}…` : error;
  return { dot, text, keyMissing: false, error: error || null };
}

export type ImLabel = "disabled" | "online" | "offline" | "configured" | "dash" | "keyMissing";

export function imRowState(
  channel: ImStatusChannel,
  env: EnvMap,
  health: ImChannelHealth | undefined,
  serviceRunning: boolean,
): { dot: Dot; label: ImLabel } {
  const enabled = (env[channel.enableKey] ?? "false").toLowerCase() === "true";
  const missing = channel.requiredKeys.filter((key) => !(env[key] ?? "").trim());
  const ok = !enabled || missing.length === 0;
  if (!health && !enabled) return { dot: "disabled", label: "disabled" };
  if (health) {
    const online = health.status === "healthy" || health.status === "online";
    return online ? { dot: "healthy", label: "online" } : { dot: "unhealthy", label: "offline" };
  }
  const dot: Dot = ok || serviceRunning ? "unknown" : "degraded";
  if (ok) return { dot, label: "configured" };
  return { dot, label: serviceRunning ? "dash" : "keyMissing" };
}
