// The dialogs' connection test: the backend's model listing when it is usable, else
// (or when it cannot be reached) the provider's own model list.
import { errorText, logger } from "../../platform";
import { classifyModelListError } from "../../config/modelListError";
import {
  isUnreachable,
  listModelsDirect,
  listModelsThroughBackend,
  type ModelListRequest,
} from "../../config/modelListing";

type Translate = (key: string, options?: Record<string, unknown>) => string;

export type TestResult = { ok: true; latencyMs: number; modelCount: number } | { ok: false; latencyMs: number; error: string };

export interface TestSource {
  shouldUseHttpApi: boolean;
  httpApiBase: string;
}

async function countThroughBackend(source: TestSource, request: ModelListRequest): Promise<number | null> {
  try {
    return (await listModelsThroughBackend(source, request)).length;
  } catch (error) {
    if (!isUnreachable(error)) throw error;
    logger.warn("LLMView", "doTestConnection: HTTP API unreachable, falling back to direct");
    return null;
  }
}

export async function doTestConnection(
  source: TestSource,
  request: ModelListRequest,
  t: Translate,
  providerName?: string,
): Promise<TestResult> {
  const started = Date.now();
  const elapsed = () => Math.round(Date.now() - started);
  try {
    let count = source.shouldUseHttpApi ? await countThroughBackend(source, request) : null;
    if (count === null) count = (await listModelsDirect(request)).length;
    return { ok: true, latencyMs: elapsed(), modelCount: count };
  } catch (error) {
    logger.warn("LLMView", "doTestConnection failed", { error: errorText(error) });
    return { ok: false, latencyMs: elapsed(), error: classifyModelListError(error, t, providerName) };
  }
}
