// Backend writes with a JSON body (apiFetch already fails on a non-2xx status).
import { apiFetch } from "../platform";
import type { EnvMap } from "./envText";

/** POSTs `body` as JSON. */
export function postJson(url: string, body: unknown): Promise<Response> {
  return apiFetch(url, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
}

/** Sets `entries` in the .env of the backend at `base`; `deleteKeys` are removed from it. */
export function postEnvEntries(base: string, entries: EnvMap, deleteKeys?: readonly string[]): Promise<Response> {
  return postJson(`${base}/api/config/env`, deleteKeys ? { entries, delete_keys: deleteKeys } : { entries });
}
