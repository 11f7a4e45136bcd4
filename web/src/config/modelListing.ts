// Listing a provider's models: through the backend, else the bridge module, else
// straight from the provider's API (presets where a listing is not usable).
import { apiFetch, errorText, invoke, logger, proxyFetch } from "../platform";
import {
  guessCapabilities,
  isMiniMax,
  listingPreset,
  modelEntry,
  presetModels,
  type CapabilityMap,
  type ModelEntry,
} from "./modelPresets";

export interface ModelListRequest {
  apiType: string;
  baseUrl: string;
  providerSlug?: string | null;
  apiKey: string;
}

export interface ModelListSource {
  shouldUseHttpApi: boolean;
  httpApiBase: string;
  venvDir: string;
}

const TAG = "LLMView";
const LIST_TIMEOUT_SECS = 30;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Model entries of an answer: a list, or {models: list}; an answer carrying `error` is that failure. */
export function modelListOf(answer: unknown): ModelEntry[] {
  if (isRecord(answer) && answer.error) throw new Error(String(answer.error));
  const list = Array.isArray(answer) ? answer : isRecord(answer) && Array.isArray(answer.models) ? answer.models : [];
  return list.flatMap((item): ModelEntry[] => {
    if (!isRecord(item) || item.id === undefined || item.id === null) return [];
    const id = String(item.id);
    const capabilities = isRecord(item.capabilities) ? (item.capabilities as CapabilityMap) : guessCapabilities(id);
    return [{ id, name: item.name ? String(item.name) : id, capabilities }];
  });
}

export function isUnreachable(error: unknown): boolean {
  const name = error instanceof Error ? error.name : "";
  return /Failed to fetch|NetworkError|AbortError/.test(`${name} ${errorText(error)}`);
}

/** The backend's model listing (30 s); an answer carrying `error` is that failure. */
export async function listModelsThroughBackend(
  source: Pick<ModelListSource, "httpApiBase">,
  request: ModelListRequest,
): Promise<ModelEntry[]> {
  const response = await apiFetch(`${source.httpApiBase}/api/config/list-models`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({
      api_type: request.apiType,
      base_url: request.baseUrl,
      provider_slug: request.providerSlug ?? null,
      api_key: request.apiKey,
    }),
    signal: AbortSignal.timeout(LIST_TIMEOUT_SECS * 1000),
  });
  return modelListOf(await response.json());
}

export async function fetchModelListUnified(source: ModelListSource, request: ModelListRequest): Promise<ModelEntry[]> {
  const slug = request.providerSlug ?? null;
  if (source.shouldUseHttpApi) {
    logger.debug(TAG, "listing models through the backend", { apiType: request.apiType, baseUrl: request.baseUrl });
    try {
      return await listModelsThroughBackend(source, request);
    } catch (error) {
      if (!isUnreachable(error)) throw error;
      logger.warn(TAG, "fetchModelListUnified: HTTP API unreachable, falling back", { error: errorText(error) });
    }
  }
  try {
    const text = await invoke<string>("zelmorvin_list_models", {
      venvDir: source.venvDir,
      apiType: request.apiType,
      baseUrl: request.baseUrl,
      providerSlug: slug,
      apiKey: request.apiKey,
    });
    return modelListOf(JSON.parse(text));
  } catch (error) {
    logger.warn(TAG, "fetchModelListUnified: bridge listing failed, falling back to a direct request", {
      error: errorText(error),
    });
  }
  return listModelsDirect(request);
}

function dataList(body: string): Record<string, unknown>[] {
  const parsed: unknown = JSON.parse(body);
  const data = isRecord(parsed) ? parsed.data : undefined;
  return Array.isArray(data) ? data.filter(isRecord) : [];
}

/** Straight to the provider's model-list API, through the desktop relay where there is one. */
export async function listModelsDirect(request: ModelListRequest): Promise<ModelEntry[]> {
  const slug = request.providerSlug ?? "";
  const base = request.baseUrl.replace(/\/+$/, "");
  const preset = listingPreset(slug, base);
  if (preset) return presetModels(preset);
  const minimax = isMiniMax(slug, base);
  if (minimax) return presetModels("minimax");
  const key = request.apiKey;

  if (request.apiType === "anthropic") {
    const url = base.endsWith("/v1") ? `${base}/models` : `${base}/v1/models`;
    const answer = await proxyFetch(url, {
      method: "GET",
      headers: { "x-api-key": key, Authorization: `Bearer ${key}`, "anthropic-version": "2023-06-01" },
      timeoutSecs: LIST_TIMEOUT_SECS,
    });
    if (answer.status >= 400) throw new Error(`Anthropic API ${answer.status}: ${answer.body.slice(0, 200)}`);
    return dataList(answer.body).flatMap((item) => {
      const id = String(item.id ?? "").trim();
      return id ? [modelEntry(id, item.display_name ? String(item.display_name) : id)] : [];
    });
  }

  const answer = await proxyFetch(`${base}/models`, {
    method: "GET",
    headers: { Authorization: `Bearer ${key}` },
    timeoutSecs: LIST_TIMEOUT_SECS,
  });
  if (answer.status >= 400) throw new Error(`API ${answer.status}: ${answer.body.slice(0, 200)}`);
  return dataList(answer.body)
    .flatMap((item) => {
      const id = String(item.id ?? "").trim();
      return id ? [modelEntry(id)] : [];
    })
    .sort((a, b) => a.id.localeCompare(b.id));
}
