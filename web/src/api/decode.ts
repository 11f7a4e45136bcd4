// Every answer the page reads from outside (backend HTTP, relays, socket events,
// command results) is read through here and checked against the shape its reader needs
// (platform/answer), so a wrong answer becomes that request's error and never reaches rendering.
import type { z } from "zod";
import { i18n } from "../i18n";
import { decodeAnswer, endpointOf, parseJsonText } from "../platform/answer";
import { apiFetch, invoke, Refused, refusalWords, refusedOutright, REQUEST_LIMIT_MS, timeLimit } from "../platform";

export { AnswerShapeError, decodeAnswer, decodeOrNull, endpointOf, parseJsonText } from "../platform/answer";

/** The body of a response, parsed as JSON (see `parseJsonText`). */
export async function readJson(endpoint: string, response: Response): Promise<unknown> {
  return parseJsonText(endpoint, await response.text());
}

/** Fails with the service's words when `answer` says the request failed (see refusalOf; `otherwise` without words). */
export function refuseFailedAnswer(answer: unknown, otherwise?: string): void {
  const words = refusalWords(answer);
  if (words !== null) throw new Refused(words, null, otherwise);
}

/** A read's answer that says it failed: a refusal in the service's words, or says the read failed. */
export const refuseFailedRead = (answer: unknown) => refuseFailedAnswer(answer, i18n.t("load.failedServer"));

/**
 * A backend request whose JSON answer must match `schema` (apiFetch already fails on a non-2xx
 * status). An answer that says outright it failed (`ok` or `success` false) is a refusal in its
 * words; so is one without what the read needs that says it failed another way (a `status` of
 * "error" or an `error` in words, which a read of a job's state may report as that state).
 */
export async function fetchJson<S extends z.ZodType>(url: string, schema: S, init?: RequestInit): Promise<z.output<S>> {
  const endpoint = endpointOf(url);
  const answer = await readJson(endpoint, await apiFetch(url, init));
  if (refusedOutright(answer)) refuseFailedRead(answer);
  const read = schema.safeParse(answer);
  if (read.success) return read.data;
  refuseFailedRead(answer);
  return decodeAnswer(endpoint, schema, answer);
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
