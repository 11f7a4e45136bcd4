// A backend GET read as a JSON object, with its own time-out.
import { apiFetch } from "../platform";

export async function getJson(url: string, timeoutMs = 10_000): Promise<Record<string, unknown>> {
  const response = await apiFetch(url, { signal: AbortSignal.timeout(timeoutMs) });
  return ((await response.json()) ?? {}) as Record<string, unknown>;
}
