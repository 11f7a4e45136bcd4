// Every write the page sends its backend goes through here: one way to name the method, to send a
// JSON body or a form, and to read the answer. A write fails on an error status, on an answer that
// says it failed (see refusalOf; unless it says it succeeded) and on one that cannot be read as
// the service's, so no caller can take a refusal or a proxy's page for a success, nor a success
// for a refusal; and it fails in the service's own words, never the transport's text.
import type { z } from "zod";
import { apiFetch, HttpStatusError, Refused, refusalOf, writeRequest, type Write } from "../platform";
import { decodeAnswer, endpointOf, readJson, refuseFailedAnswer } from "./decode";
import type { EnvMap } from "./envText";

export type { Write, WriteMethod } from "../platform";

/** A write the service refused: its message is the service's own words, or says it refused. */
export { Refused as WriteRefused, refusalOf };

/** Answers of a protocol whose `status` names a state of the caller's own (a report kept, not sent). */
export interface OwnStates {
  states?: readonly string[];
}

function refuseFailed(answer: unknown, { states = [] }: OwnStates = {}): void {
  const status = (answer as { status?: unknown } | null)?.status;
  if (typeof status === "string" && states.includes(status)) return;
  refuseFailedAnswer(answer);
}

/** The request; an error status fails it as a refusal in the service's words. */
async function request(url: string, write: Write): Promise<Response> {
  try {
    return await apiFetch(url, writeRequest(write));
  } catch (error) {
    if (error instanceof HttpStatusError) throw new Refused(error.reason, error.status);
    throw error;
  }
}

/** An answer that comes as a stream of events or lines: the caller reads it as it comes. */
const isStream = (response: Response) => /\b(?:event-stream|x-ndjson|jsonl)\b/i.test(response.headers.get("Content-Type") ?? "");
/** An answer that says it has no content (204, 205): there is nothing to read, and nothing said against the write. */
const hasNoContent = (response: Response) => response.status === 204 || response.status === 205;

/**
 * A write; its answer is there for a caller that reads it (a stream is handed over unread). The
 * answer is judged as every write's is: one that cannot be read as the service's (an HTML page,
 * JSON cut short, nothing at all) fails the write as sendWriteDecoded's does, never told as done.
 */
export async function sendWrite(url: string, write: Write = {}, own: OwnStates = {}): Promise<Response> {
  const response = await request(url, write);
  if (isStream(response) || hasNoContent(response)) return response;
  refuseFailed(await readJson(endpointOf(url), response.clone()), own);
  return response;
}

/** A write whose JSON answer must match `schema`. */
export async function sendWriteDecoded<S extends z.ZodType>(url: string, schema: S, write: Write = {}): Promise<z.output<S>> {
  const endpoint = endpointOf(url);
  const answer = await readJson(endpoint, await request(url, write));
  refuseFailed(answer);
  return decodeAnswer(endpoint, schema, answer);
}

/**
 * A step of a protocol whose answers carry states of their own, "error" among them (a sign-in by
 * scanning a code): the caller reads the state and tells it; an error status still fails it.
 */
export async function sendStep<S extends z.ZodType>(url: string, schema: S, write: Write = {}): Promise<z.output<S>> {
  const endpoint = endpointOf(url);
  return decodeAnswer(endpoint, schema, await readJson(endpoint, await request(url, write)));
}

/** POSTs `body` as JSON. */
export function postJson(url: string, body: unknown): Promise<Response> {
  return sendWrite(url, { body });
}

/** Sets `entries` in the .env of the backend at `base`; `deleteKeys` are removed from it. */
export function postEnvEntries(base: string, entries: EnvMap, deleteKeys?: readonly string[]): Promise<Response> {
  return postJson(`${base}/api/config/env`, deleteKeys ? { entries, delete_keys: deleteKeys } : { entries });
}
