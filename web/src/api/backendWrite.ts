// Every write the page sends its backend goes through here: one way to name the method, to send a
// JSON body or a form, and to read the answer (apiFetch already fails on a non-2xx status).
import type { z } from "zod";
import { apiFetch, writeRequest, type Write } from "../platform";
import { fetchJson } from "./decode";
import type { EnvMap } from "./envText";

export type { Write, WriteMethod } from "../platform";

/** A write; its answer is there for a caller that reads it. */
export function sendWrite(url: string, write: Write = {}): Promise<Response> {
  return apiFetch(url, writeRequest(write));
}

/** A write whose JSON answer must match `schema`. */
export function sendWriteDecoded<S extends z.ZodType>(url: string, schema: S, write: Write = {}): Promise<z.output<S>> {
  return fetchJson(url, schema, writeRequest(write));
}

/** POSTs `body` as JSON. */
export function postJson(url: string, body: unknown): Promise<Response> {
  return sendWrite(url, { body });
}

/** Sets `entries` in the .env of the backend at `base`; `deleteKeys` are removed from it. */
export function postEnvEntries(base: string, entries: EnvMap, deleteKeys?: readonly string[]): Promise<Response> {
  return postJson(`${base}/api/config/env`, deleteKeys ? { entries, delete_keys: deleteKeys } : { entries });
}
