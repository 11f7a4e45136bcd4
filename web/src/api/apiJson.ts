// Backend requests read as JSON: a GET as an object with its own time-out, any request as a typed answer.
import { apiFetch } from "../platform";

export async function getJson(url: string, timeoutMs = 10_000): Promise<Record<string, unknown>> {
  const response = await apiFetch(url, { signal: AbortSignal.timeout(timeoutMs) });
  return ((await response.json()) ?? {}) as Record<string, unknown>;
}

/** A backend answer read as JSON of the caller's type (apiFetch has already failed on a non-2xx status). */
export async function fetchJson<T>(url: string, init?: RequestInit): Promise<T> {
  return (await (await apiFetch(url, init)).json()) as T;
}
