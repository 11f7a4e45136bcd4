// What the status refresh gathers for the status view: endpoint summaries and
// health, messaging channel health, skill counts and stray backend processes,
// and how the backend's answers become those records.
import type { Dispatch, SetStateAction } from "react";
import { z } from "zod";
import { decodeAnswer } from "./decode";
import { answerList, flagField, optFlag, optNumber, optText, textField } from "./shapes";
import type { EnvMap } from "./envText";
import { parseStartupEndpoints } from "./endpointFile";

export interface EndpointSummaryItem {
  name: string;
  provider: string;
  apiType: string;
  baseUrl: string;
  model: string;
  keyEnv: string;
  /** null: the backend's key state could not be read and the .env does not hold the key. */
  keyPresent: boolean | null;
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

const textOrNull = optText.transform((value) => value || null);
const numberOrNull = optNumber.transform((value) => value ?? null);

/** Rows of the list field of `source`'s answer; a field that is missing or not a list fails that answer. */
const rowsOf = <S extends z.ZodType>(source: string, row: S, value: unknown) => decodeAnswer(source, answerList(row), value);

const configEndpointShape = z.object({
  name: textField(),
  provider: textField(),
  api_type: textField(),
  base_url: textField(),
  model: textField(),
  api_key_env: textField(),
  enabled: flagField(true),
});

const keyStatusShape = z.object({ name: textField(), key_present: flagField() });

/** The answer of /api/config/endpoint-status: whether each endpoint's key is set. */
export const keyStatusAnswer = z.object({ endpoints: answerList(keyStatusShape) });
export type KeyStatusRow = z.output<typeof keyStatusShape>;

const modelEntryShape = z.object({
  name: textField(),
  endpoint: textField(),
  provider: textField(),
  model: textField(),
  status: textField(),
  has_api_key: flagField(),
  enabled: flagField(true),
});

const healthResultShape = z
  .object({
    name: optText,
    status: textField(),
    latency_ms: numberOrNull,
    error: textOrNull,
    error_category: textOrNull,
    consecutive_failures: numberOrNull,
    cooldown_remaining: numberOrNull,
    is_extended_cooldown: optFlag.transform((value) => value ?? null),
    last_checked_at: textOrNull,
  })
  .transform((entry): { name: string | undefined; health: EndpointHealth } => ({
    name: entry.name,
    health: {
      status: entry.status,
      latencyMs: entry.latency_ms,
      error: entry.error,
      errorCategory: entry.error_category,
      consecutiveFailures: entry.consecutive_failures,
      cooldownRemaining: entry.cooldown_remaining,
      isExtendedCooldown: entry.is_extended_cooldown,
      lastCheckedAt: entry.last_checked_at,
    },
  }));

const channelShape = z.object({
  channel: textField(),
  name: textField(),
  channel_type: textField(),
  status: textField(),
  error: textOrNull,
  last_checked_at: textOrNull,
});

/** The refresh's data as the status view reads and updates it. */
export interface StatusPanelData {
  env: EnvMap;
  endpointSummary: EndpointSummaryItem[];
  /** No source of the endpoints could be read at the last refresh. */
  endpointsFailure: { error: unknown } | null;
  endpointHealth: Record<string, EndpointHealth>;
  setEndpointHealth: Dispatch<SetStateAction<Record<string, EndpointHealth>>>;
  imHealth: Record<string, ImChannelHealth>;
  setImHealth: Dispatch<SetStateAction<Record<string, ImChannelHealth>>>;
  skillSummary: SkillSummary | null;
  /** The skills could not be read at the last refresh: the summary is not shown. */
  skillsFailure: { error: unknown } | null;
  detectedProcesses: ZelmorvinProcess[];
  setDetectedProcesses: Dispatch<SetStateAction<ZelmorvinProcess[]>>;
  /** Launch at login: null while unknown (outside the desktop, or its read failed). */
  autostartEnabled: boolean | null;
  /** Launch at login could not be read at its last read: said, not shown off. */
  autostartFailure: { error: unknown } | null;
  /** The user's change of launch at login, which the program now holds: a read asked before it is dropped. */
  setAutostartEnabled: (enabled: boolean) => void;
  autoUpdateEnabled: boolean | null;
  autoUpdateFailure: { error: unknown } | null;
  setAutoUpdateEnabled: (enabled: boolean) => void;
  /** Reads launch at login and the update check afresh (the onboarding and the shell change them too). */
  readToggles: () => Promise<void>;
}

export const keyPresentInEnv = (env: EnvMap, keyEnv: string) => Boolean(keyEnv && (env[keyEnv] ?? "").trim());

/**
 * The backend's endpoint list; key presence from its status answer when it names the endpoint,
 * else from the .env. `keyStatus` null: the status could not be read, so a key the .env lacks is unknown.
 */
export function endpointsFromConfig(endpoints: unknown, keyStatus: KeyStatusRow[] | null, env: EnvMap): EndpointSummaryItem[] {
  const present = new Map((keyStatus ?? []).map((entry) => [entry.name, entry.key_present]));
  const fromEnv = (keyEnv: string) => keyPresentInEnv(env, keyEnv) || (keyStatus === null ? null : false);
  return rowsOf("/api/config/endpoints", configEndpointShape, endpoints)
    .filter((entry) => entry.name)
    .map((entry) => ({
      name: entry.name,
      provider: entry.provider,
      apiType: entry.api_type,
      baseUrl: entry.base_url,
      model: entry.model,
      keyEnv: entry.api_key_env,
      keyPresent: present.get(entry.name) ?? fromEnv(entry.api_key_env),
      enabled: entry.enabled,
    }));
}

/** The model listing as endpoint rows, with each model's status as a health seed. */
export function endpointsFromModels(models: unknown): { items: EndpointSummaryItem[]; health: Record<string, EndpointHealth> } {
  const items: EndpointSummaryItem[] = [];
  const health: Record<string, EndpointHealth> = {};
  for (const entry of rowsOf("/api/models", modelEntryShape, models)) {
    const name = entry.name || entry.endpoint;
    if (!name) continue;
    items.push({
      name,
      provider: entry.provider,
      apiType: "",
      baseUrl: "",
      model: entry.model,
      keyEnv: "",
      keyPresent: entry.has_api_key,
      enabled: entry.enabled,
    });
    const status = entry.status || "unknown";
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

/** The rows of a health check's answer, each with the endpoint it names (if any). */
export function healthRows(results: unknown): { name: string | undefined; health: EndpointHealth }[] {
  return rowsOf("/api/health/check", healthResultShape, results);
}

/** The answer of a health check, keyed by endpoint name. */
export function healthFromResults(results: unknown): Record<string, EndpointHealth> {
  return Object.fromEntries(healthRows(results).map((row) => [row.name ?? "", row.health]));
}

const isOnline = (health: ImChannelHealth) => health.status === "online";

/** Channel health by channel id; an online bot also takes its platform's slot. */
export function imHealthFromChannels(channels: unknown): Record<string, ImChannelHealth> {
  const map: Record<string, ImChannelHealth> = {};
  for (const channel of rowsOf("/api/im/channels", channelShape, channels)) {
    const key = channel.channel || channel.name;
    const entry: ImChannelHealth = {
      status: channel.status || "unknown",
      error: channel.error,
      lastCheckedAt: channel.last_checked_at,
    };
    map[key] = entry;
    const platform = channel.channel_type;
    if (!platform || platform === key) continue;
    const filled = map[platform];
    if (filled && (!isOnline(entry) || isOnline(filled))) continue;
    map[platform] = entry;
  }
  return map;
}
