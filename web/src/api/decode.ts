// Every answer the page reads from outside (backend HTTP, relays, socket events,
// command results) is checked here against the shape its reader needs, so a wrong
// answer becomes that request's error and never reaches rendering.
import { z } from "zod";
import { apiFetch, invoke, logger } from "../platform";

/** A backend or command answer that is not what the page can use. */
export class AnswerShapeError extends Error {
  constructor(
    readonly endpoint: string,
    detail: string,
  ) {
    super(`Unexpected answer from ${endpoint}: ${detail}`);
    this.name = "AnswerShapeError";
  }
}

/** The path of a URL without its query (which may carry a token), for messages and logs. */
export function endpointOf(url: string): string {
  try {
    return new URL(url, "http://page.invalid").pathname;
  } catch {
    return url.split("?")[0];
  }
}

function firstIssue(error: z.ZodError): string {
  const issue = error.issues[0];
  if (!issue) return "invalid";
  const where = issue.path.length ? ` at ${issue.path.join(".")}` : "";
  return `${issue.message}${where}`;
}

function rejectAnswer(endpoint: string, detail: string): never {
  const error = new AnswerShapeError(endpoint, detail);
  logger.warn("API", error.message, { endpoint });
  throw error;
}

/** Checks a value read from `endpoint` against `schema`; a mismatch throws (and is logged once). */
export function decodeAnswer<S extends z.ZodType>(endpoint: string, schema: S, value: unknown): z.output<S> {
  const result = schema.safeParse(value);
  if (!result.success) rejectAnswer(endpoint, firstIssue(result.error));
  return result.data;
}

/** Like `decodeAnswer`, but a mismatch gives null (for pushed payloads, which have no request to fail). */
export function decodeOrNull<S extends z.ZodType>(source: string, schema: S, value: unknown): z.output<S> | null {
  try {
    return decodeAnswer(source, schema, value);
  } catch {
    return null;
  }
}

/** Parses a JSON body; an empty, HTML or cut-off body is an error of that endpoint. */
export function parseJsonText(endpoint: string, text: string): unknown {
  if (!text.trim()) rejectAnswer(endpoint, "empty body");
  try {
    return JSON.parse(text);
  } catch {
    return rejectAnswer(endpoint, text.trimStart().startsWith("<") ? "HTML instead of JSON" : "unreadable JSON");
  }
}

/** The body of a response, parsed as JSON (see `parseJsonText`). */
export async function readJson(endpoint: string, response: Response): Promise<unknown> {
  return parseJsonText(endpoint, await response.text());
}

/** A backend request whose JSON answer must match `schema` (apiFetch already fails on a non-2xx status). */
export async function fetchJson<S extends z.ZodType>(url: string, schema: S, init?: RequestInit): Promise<z.output<S>> {
  const endpoint = endpointOf(url);
  return decodeAnswer(endpoint, schema, await readJson(endpoint, await apiFetch(url, init)));
}

/** A GET with its own time-out whose JSON answer must match `schema`. */
export function getJson<S extends z.ZodType>(url: string, schema: S, timeoutMs = 10_000): Promise<z.output<S>> {
  return fetchJson(url, schema, { signal: AbortSignal.timeout(timeoutMs) });
}

/** A desktop command whose result must match `schema`. */
export async function invokeDecoded<S extends z.ZodType>(
  command: string,
  args: Record<string, unknown>,
  schema: S,
): Promise<z.output<S>> {
  return decodeAnswer(command, schema, await invoke<unknown>(command, args));
}

/** A backend action whose answer is not read (apiFetch already fails on a non-2xx status). */
export async function sendRequest(url: string, init: RequestInit): Promise<void> {
  await apiFetch(url, init);
}
