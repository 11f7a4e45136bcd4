// The workspace's endpoint file data/llm_endpoints.json: three lists of endpoint
// records plus keys the page passes through untouched (settings, documentation keys).

export const ENDPOINTS_FILE = "data/llm_endpoints.json";

export type EndpointListName = "endpoints" | "compiler_endpoints" | "stt_endpoints";
export const ENDPOINT_LISTS: readonly EndpointListName[] = ["endpoints", "compiler_endpoints", "stt_endpoints"];

export type ApiType = "openai" | "openai_responses" | "anthropic";
export const CAPABILITIES = ["text", "thinking", "vision", "video", "tools"] as const;

export interface PricingTier {
  max_input: number;
  input_price: number;
  output_price: number;
}

/** An endpoint as the page keeps it after reading the file. */
export interface SavedEndpoint {
  name: string;
  provider: string;
  api_type: string;
  base_url: string;
  api_key_env: string;
  model: string;
  priority: number;
  max_tokens: number;
  context_window: number;
  timeout: number;
  rpm_limit?: number;
  capabilities: string[];
  enabled: boolean;
  pricing_tiers?: PricingTier[];
  extra_params?: Record<string, unknown>;
  note: string | null;
}

/** A record as it stands in the file; unknown fields are kept. */
export type EndpointRecord = Record<string, unknown> & { name?: unknown };

/** The whole file; unknown top-level keys are kept. */
export type EndpointFileObject = Record<string, unknown>;

interface ListDefaults {
  api_type: string;
  priority: number;
  max_tokens: number;
  context_window: number;
  timeout: number;
  capabilities: string[];
}

const LIST_DEFAULTS: Record<EndpointListName, ListDefaults> = {
  endpoints: { api_type: "", priority: 999, max_tokens: 0, context_window: 200000, timeout: 180, capabilities: [] },
  compiler_endpoints: {
    api_type: "openai",
    priority: 1,
    max_tokens: 2048,
    context_window: 200000,
    timeout: 30,
    capabilities: ["text"],
  },
  stt_endpoints: { api_type: "openai", priority: 1, max_tokens: 0, context_window: 0, timeout: 60, capabilities: ["text"] },
};

function numberOr(value: unknown, fallback: number): number {
  const n = typeof value === "number" ? value : typeof value === "string" && value.trim() ? Number(value) : NaN;
  return Number.isFinite(n) ? n : fallback;
}

function textOf(value: unknown): string {
  return value === null || value === undefined ? "" : String(value);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function normalizeEndpoint(raw: Record<string, unknown>, list: EndpointListName, defaults = LIST_DEFAULTS[list]): SavedEndpoint {
  const endpoint: SavedEndpoint = {
    name: textOf(raw.name),
    provider: textOf(raw.provider),
    api_type: raw.api_type ? String(raw.api_type) : defaults.api_type,
    base_url: textOf(raw.base_url),
    api_key_env: textOf(raw.api_key_env),
    model: textOf(raw.model),
    priority: numberOr(raw.priority, defaults.priority),
    max_tokens: numberOr(raw.max_tokens, defaults.max_tokens),
    context_window: numberOr(raw.context_window, defaults.context_window),
    timeout: numberOr(raw.timeout, defaults.timeout),
    capabilities: Array.isArray(raw.capabilities) ? raw.capabilities.map(String) : [...defaults.capabilities],
    enabled: raw.enabled !== false,
    note: typeof raw.note === "string" ? raw.note : null,
  };
  if (list === "endpoints") {
    endpoint.rpm_limit = numberOr(raw.rpm_limit, 0);
    if (Array.isArray(raw.pricing_tiers)) {
      endpoint.pricing_tiers = raw.pricing_tiers.map((tier) => {
        const t = isRecord(tier) ? tier : {};
        return {
          max_input: numberOr(t.max_input, 0),
          input_price: numberOr(t.input_price, 0),
          output_price: numberOr(t.output_price, 0),
        };
      });
    }
  }
  if (isRecord(raw.extra_params)) endpoint.extra_params = raw.extra_params;
  return endpoint;
}

/** A list's named records, normalised and ordered by priority (stable). */
export function normalizeEndpointList(value: unknown, list: EndpointListName, defaults?: ListDefaults): SavedEndpoint[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((raw): raw is Record<string, unknown> => isRecord(raw) && !!raw.name)
    .map((raw) => normalizeEndpoint(raw, list, defaults))
    .sort((a, b) => a.priority - b.priority);
}

export interface EndpointLists {
  endpoints: SavedEndpoint[];
  compiler_endpoints: SavedEndpoint[];
  stt_endpoints: SavedEndpoint[];
}

/** The three lists of a file's text; an empty text is a file without endpoints. Throws on malformed JSON. */
export function parseEndpointLists(text: string): EndpointLists {
  const file = text.trim() ? parseEndpointFile(text) : {};
  return {
    endpoints: normalizeEndpointList(file.endpoints, "endpoints"),
    compiler_endpoints: normalizeEndpointList(file.compiler_endpoints, "compiler_endpoints"),
    stt_endpoints: normalizeEndpointList(file.stt_endpoints, "stt_endpoints"),
  };
}

/** The main list as the desktop shows it at start-up: other defaults than a full load. */
export function parseStartupEndpoints(text: string): SavedEndpoint[] {
  const file = text.trim() ? parseEndpointFile(text) : {};
  return normalizeEndpointList(file.endpoints, "endpoints", {
    ...LIST_DEFAULTS.endpoints,
    priority: 1,
  });
}

/** The file object of a text; an empty text is an empty object. Throws when the text is not a JSON object. */
export function parseEndpointFile(text: string): EndpointFileObject {
  if (!text.trim()) return {};
  const parsed: unknown = JSON.parse(text);
  if (!isRecord(parsed)) throw new Error(`${ENDPOINTS_FILE}: not a JSON object`);
  return parsed;
}

/** Two-space JSON; the order and enable writes end with a newline. */
export function serializeEndpointFile(file: EndpointFileObject, finalNewline = false): string {
  return JSON.stringify(file, null, 2) + (finalNewline ? "\n" : "");
}

/** A list of the file as it stands (entries that are not records are kept as they are). */
export function fileList(file: EndpointFileObject, list: EndpointListName): unknown[] {
  const value = file[list];
  return Array.isArray(value) ? value : [];
}

export function isNamed(entry: unknown, name: string): entry is EndpointRecord {
  return isRecord(entry) && entry.name === name;
}
