// Checking an answer from outside against the shape its reader needs: a wrong answer
// becomes that request's error (logged once, with where it came from) and never reaches rendering.
import { z } from "zod";
import { logger } from "./logger";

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

/** Why a body that is not JSON could not be read: empty, an HTML page, or cut off. */
export function unreadableBody(text: string): string {
  if (!text.trim()) return "empty body";
  return text.trimStart().startsWith("<") ? "HTML instead of JSON" : "unreadable JSON";
}

/** Parses a JSON body; an empty, HTML or cut-off body is an error of that endpoint. */
export function parseJsonText(endpoint: string, text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return rejectAnswer(endpoint, unreadableBody(text));
  }
}

