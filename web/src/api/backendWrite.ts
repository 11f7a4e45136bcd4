// Backend writes (apiFetch already fails on a non-2xx status).
import type { z } from "zod";
import { apiFetch } from "../platform";
import { fetchJson } from "./decode";
import type { EnvMap } from "./envText";

export type WriteMethod = "POST" | "PUT" | "PATCH" | "DELETE";

/** A form goes as it is (multipart), any other body as JSON, and no body as none. */
function writeInit(method: WriteMethod, body: unknown): RequestInit {
  if (body === undefined) return { method };
  if (body instanceof FormData) return { method, body };
  return { method, headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) };
}

/** A write whose answer is not read. */
export function backendWrite(url: string, method: WriteMethod, body?: unknown): Promise<Response> {
  return apiFetch(url, writeInit(method, body));
}

/** A write whose JSON answer must match `schema`. */
export function backendWriteRead<S extends z.ZodType>(url: string, method: WriteMethod, schema: S, body?: unknown): Promise<z.output<S>> {
  return fetchJson(url, schema, writeInit(method, body));
}

/** POSTs `body` as JSON. */
export function postJson(url: string, body: unknown): Promise<Response> {
  return backendWrite(url, "POST", body);
}

/** Sets `entries` in the .env of the backend at `base`; `deleteKeys` are removed from it. */
export function postEnvEntries(base: string, entries: EnvMap, deleteKeys?: readonly string[]): Promise<Response> {
  return postJson(`${base}/api/config/env`, deleteKeys ? { entries, delete_keys: deleteKeys } : { entries });
}
