// Every answer the page reads from outside (backend HTTP, relays, socket events,
// command results) is read through here and checked against the shape its reader needs
// (platform/answer), so a wrong answer becomes that request's error and never reaches rendering.
import type { z } from "zod";
import { decodeAnswer, endpointOf, parseJsonText } from "../platform/answer";
import { apiFetch, invoke, REQUEST_LIMIT_MS, timeLimit } from "../platform";

export { AnswerShapeError, decodeAnswer, decodeOrNull, endpointOf, parseJsonText } from "../platform/answer";

/** The body of a response, parsed as JSON (see `parseJsonText`). */
export async function readJson(endpoint: string, response: Response): Promise<unknown> {
  return parseJsonText(endpoint, await response.text());
}

/** A backend request whose JSON answer must match `schema` (apiFetch already fails on a non-2xx status). */
export async function fetchJson<S extends z.ZodType>(url: string, schema: S, init?: RequestInit): Promise<z.output<S>> {
  const endpoint = endpointOf(url);
  return decodeAnswer(endpoint, schema, await readJson(endpoint, await apiFetch(url, init)));
}

/** A GET with its own time-out (ended sooner by `signal`) whose JSON answer must match `schema`. */
export function getJson<S extends z.ZodType>(
  url: string,
  schema: S,
  timeoutMs = REQUEST_LIMIT_MS,
  signal?: AbortSignal,
): Promise<z.output<S>> {
  return fetchJson(url, schema, { signal: timeLimit(timeoutMs, signal) });
}

/** A desktop command whose result must match `schema`. */
export async function invokeDecoded<S extends z.ZodType>(
  command: string,
  args: Record<string, unknown>,
  schema: S,
): Promise<z.output<S>> {
  return decodeAnswer(command, schema, await invoke<unknown>(command, args));
}
