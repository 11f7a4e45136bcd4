// What the status refresh gathers for the status view: endpoint summaries and
// health, messaging channel health, skill counts and stray backend processes,
// and how the backend's answers become those records.
import type { Dispatch, SetStateAction } from "react";
import type { EnvMap } from "./envText";
import { parseStartupEndpoints } from "./endpointFile";

export interface EndpointSummaryItem {
  name: string;
  provider: string;
  apiType: string;
  baseUrl: string;
  model: string;
  keyEnv: string;
  keyPresent: boolean;
  enabled: boolean;
}

export interface EndpointHealth {
  status: string;
  latencyMs: number | null;
  error: string | null;
  errorCategory?: string | null;
  consecutiveFailures?: number | null;
  cooldownRemaining?: number | null;
  isExtendedCooldown?: boolean | null;
  lastCheckedAt?: string | null;
}

/** An enabled endpoint as the chat's picker shows it, with its health when known. */
export interface ChatEndpointSummary extends Omit<EndpointSummaryItem, "enabled"> {
  health?: EndpointHealth;
}

export function chatEndpoints(summary: EndpointSummaryItem[], health: Record<string, EndpointHealth>): ChatEndpointSummary[] {
  return summary
    .filter((item) => item.enabled)
    .map(({ enabled: _enabled, ...item }) => (health[item.name] ? { ...item, health: health[item.name] } : item));
}

export interface ImChannelHealth {
  status: string;
  error: string | null;
  lastCheckedAt: string | null;
}

export interface SkillSummary {
  count: number;
  systemCount: number;
  externalCount: number;
}

export interface ZelmorvinProcess {
  pid: number;
  cmd: string;
}

type Raw = Record<string, unknown>;

const text = (value: unknown) => (typeof value === "string" ? value : "");
const textOrNull = (value: unknown) => (typeof value === "string" && value ? value : null);
const numberOrNull = (value: unknown) => (typeof value === "number" ? value : null);
const records = (value: unknown): Raw[] =>
  Array.isArray(value) ? value.filter((item): item is Raw => typeof item === "object" && item !== null) : [];

/** The refresh's data as the status view reads and updates it. */
export interface StatusPanelData {
  env: EnvMap;
  endpointSummary: EndpointSummaryItem[];
  endpointHealth: Record<string, EndpointHealth>;
  setEndpointHealth: Dispatch<SetStateAction<Record<string, EndpointHealth>>>;
  imHealth: Record<string, ImChannelHealth>;
  setImHealth: Dispatch<SetStateAction<Record<string, ImChannelHealth>>>;
  skillSummary: SkillSummary | null;
  detectedProcesses: ZelmorvinProcess[];
  setDetectedProcesses: Dispatch<SetStateAction<ZelmorvinProcess[]>>;
  autostartEnabled: boolean | null;
  setAutostartEnabled: Dispatch<SetStateAction<boolean | null>>;
  autoUpdateEnabled: boolean | null;
  setAutoUpdateEnabled: Dispatch<SetStateAction<boolean | null>>;
}

export const keyPresentInEnv = (env: EnvMap, keyEnv: string) => Boolean(keyEnv && (env[keyEnv] ?? "").trim());

/** The backend's endpoint list; key presence from its status answer when it names the endpoint. */
export function endpointsFromConfig(endpoints: unknown, keyStatus: unknown, env: EnvMap): EndpointSummaryItem[] {
  const present = new Map(records(keyStatus).map((entry) => [text(entry.name), entry.key_present === true]));
  return records(endpoints)
    .filter((entry) => text(entry.name))
    .map((entry) => {
      const name = text(entry.name);
      const keyEnv = text(entry.api_key_env);
      return {
        name,
        provider: text(entry.provider),
        apiType: text(entry.api_type),
        baseUrl: text(entry.base_url),
        model: text(entry.model),
        keyEnv,
        keyPresent: present.has(name) ? present.get(name)! : keyPresentInEnv(env, keyEnv),
        enabled: entry.enabled !== false,
      };
    });
}

/** The model listing as endpoint rows, with each model's status as a health seed. */
export function endpointsFromModels(models: unknown): { items: EndpointSummaryItem[]; health: Record<string, EndpointHealth> } {
  const items: EndpointSummaryItem[] = [];
  const health: Record<string, EndpointHealth> = {};
  for (const entry of records(models)) {
    const name = text(entry.name) || text(entry.endpoint);
    if (!name) continue;
    items.push({
      name,
      provider: text(entry.provider),
      apiType: "",
      baseUrl: "",
      model: text(entry.model),
      keyEnv: "",
      keyPresent: entry.has_api_key === true,
      enabled: entry.enabled !== false,
    });
    const status = text(entry.status) || "unknown";
    health[name] = { status, latencyMs: null, error: status === "unhealthy" ? "endpoint unhealthy" : null };
  }
  return { items, health };
}

/** The workspace's endpoint file; throws on text that is not an endpoint file. */
export function endpointsFromFile(fileText: string, env: EnvMap): EndpointSummaryItem[] {
  return parseStartupEndpoints(fileText)
    .filter((endpoint) => endpoint.name)
    .map((endpoint) => ({
      name: endpoint.name,
      provider: endpoint.provider,
      apiType: endpoint.api_type,
      baseUrl: endpoint.base_url,
      model: endpoint.model,
      keyEnv: endpoint.api_key_env,
      keyPresent: keyPresentInEnv(env, endpoint.api_key_env),
      enabled: endpoint.enabled !== false,
    }));
}

export function healthFromResult(entry: Raw): EndpointHealth {
  return {
    status: text(entry.status),
    latencyMs: numberOrNull(entry.latency_ms),
    error: textOrNull(entry.error),
    errorCategory: textOrNull(entry.error_category),
    consecutiveFailures: numberOrNull(entry.consecutive_failures),
    cooldownRemaining: numberOrNull(entry.cooldown_remaining),
    isExtendedCooldown: typeof entry.is_extended_cooldown === "boolean" ? entry.is_extended_cooldown : null,
    lastCheckedAt: textOrNull(entry.last_checked_at),
  };
}

/** The answer of a health check, keyed by endpoint name. */
export function healthFromResults(results: unknown): Record<string, EndpointHealth> {
  return Object.fromEntries(records(results).map((entry) => [text(entry.name), healthFromResult(entry)]));
}

const isOnline = (health: ImChannelHealth) => health.status === "online";

/** Channel health by channel id; an online bot also takes its platform's slot. */
export function imHealthFromChannels(channels: unknown): Record<string, ImChannelHealth> {
  const map: Record<string, ImChannelHealth> = {};
  for (const channel of records(channels)) {
    const key = text(channel.channel) || text(channel.name);
    const entry: ImChannelHealth = {
      status: text(channel.status) || "unknown",
      error: textOrNull(channel.error),
      lastCheckedAt: textOrNull(channel.last_checked_at),
    };
    map[key] = entry;
    const platform = text(channel.channel_type);
    if (!platform || platform === key) continue;
    const filled = map[platform];
    if (filled && (!isOnline(entry) || isOnline(filled))) continue;
    map[platform] = entry;
  }
  return map;
}
