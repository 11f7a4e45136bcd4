// Listing a provider's models: through the backend, else the bridge module, else
// straight from the provider's API (presets where a listing is not usable).
import { z } from "zod";
import { decodeAnswer, invokeDecoded, parseJsonText } from "../api/decode";
import { sendWriteDecoded } from "../api/backendWrite";
import { answerList, maybe, scalarText } from "../api/shapes";
import { errorText, HttpStatusError, logger, proxyFetch, reasonInAnswer, Refused } from "../platform";
import { timeLimit } from "../platform/timeLimit";
import { guessCapabilities, isMiniMax, listingPreset, modelEntry, presetModels, type ModelEntry } from "./modelPresets";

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
const LIST_MODELS = "zelmorvin_list_models";

const modelShape = z
  .object({
    id: z.union([z.string(), z.number()]).transform(String),
    name: scalarText(),
    capabilities: z.record(z.string(), z.boolean()).optional().catch(undefined),
  })
  .transform(
    (item): ModelEntry => ({ id: item.id, name: item.name || item.id, capabilities: item.capabilities ?? guessCapabilities(item.id) }),
  );
const modelRows = answerList(modelShape);

/** A list, an `error`, or {models: list}; an answer with neither a list nor an error is a failed listing. */
const modelListAnswer = z.union([
  modelRows.transform((models) => ({ error: "", models })),
  z.object({ error: z.string().min(1) }).transform(({ error }) => ({ error, models: [] as ModelEntry[] })),
  z.object({ error: scalarText(), models: modelRows }),
]);

/** Model entries of an answer; an answer carrying `error` is that failure, in its words. */
function modelListOf(source: string, answer: unknown): ModelEntry[] {
  const { error, models } = decodeAnswer(source, modelListAnswer, answer);
  if (error) throw new Refused(reasonInAnswer({ error }));
  return models;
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
  const url = `${source.httpApiBase}/api/config/list-models`;
  const answer = await sendWriteDecoded(url, z.unknown(), {
    body: {
      api_type: request.apiType,
      base_url: request.baseUrl,
      provider_slug: request.providerSlug ?? null,
      api_key: request.apiKey,
    },
    signal: timeLimit(LIST_TIMEOUT_SECS * 1000),
  });
  return modelListOf("/api/config/list-models", answer);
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
    const text = await invokeDecoded(
      "zelmorvin_list_models",
      { venvDir: source.venvDir, apiType: request.apiType, baseUrl: request.baseUrl, providerSlug: slug, apiKey: request.apiKey },
      z.string(),
    );
    return modelListOf(LIST_MODELS, parseJsonText(LIST_MODELS, text));
  } catch (error) {
    logger.warn(TAG, "fetchModelListUnified: bridge listing failed, falling back to a direct request", {
      error: errorText(error),
    });
  }
  return listModelsDirect(request);
}

/** A provider's own listing: {data: [{id, display_name}]}. */
const providerListing = z.object({
  data: answerList(z.object({ id: scalarText(), display_name: maybe.text })),
});

function dataList(source: string, body: string) {
  return decodeAnswer(source, providerListing, parseJsonText(source, body)).data;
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
    if (answer.status >= 400) throw new HttpStatusError(answer.status, answer.body);
    return dataList(url, answer.body).flatMap((item) => {
      const id = item.id.trim();
      return id ? [modelEntry(id, item.display_name || id)] : [];
    });
  }

  const answer = await proxyFetch(`${base}/models`, {
    method: "GET",
    headers: { Authorization: `Bearer ${key}` },
    timeoutSecs: LIST_TIMEOUT_SECS,
  });
  if (answer.status >= 400) throw new HttpStatusError(answer.status, answer.body);
  return dataList(`${base}/models`, answer.body)
    .flatMap((item) => {
      const id = item.id.trim();
      return id ? [modelEntry(id)] : [];
    })
    .sort((a, b) => a.id.localeCompare(b.id));
}
