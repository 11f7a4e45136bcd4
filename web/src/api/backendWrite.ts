// Backend writes with a JSON body (apiFetch already fails on a non-2xx status).
import { apiFetch } from "../platform";
import type { EnvMap } from "./envText";

/** POSTs `body` as JSON; `signal` ends it sooner than the backend request's own time limit. */
export function postJson(url: string, body: unknown, signal?: AbortSignal): Promise<Response> {
  return apiFetch(url, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body), signal });
}

/** DELETEs the backend's resource at `url`. */
export function deleteResource(url: string): Promise<Response> {
  return apiFetch(url, { method: "DELETE" });
}

/** Sets `entries` in the .env of the backend at `base`; `deleteKeys` are removed from it. */
export function postEnvEntries(base: string, entries: EnvMap, deleteKeys?: readonly string[]): Promise<Response> {
  return postJson(`${base}/api/config/env`, deleteKeys ? { entries, delete_keys: deleteKeys } : { entries });
}
