// Every write the page sends its backend goes through here: one way to name the method, to send a
// JSON body or a form, and to read the answer. A write fails on an error status (apiFetch), and on
// a JSON answer that says it failed, so no caller can take a refusal for a success.
import type { z } from "zod";
import { i18n } from "../i18n";
import { apiFetch, writeRequest, type Write } from "../platform";
import { decodeAnswer, endpointOf, readJson } from "./decode";
import type { EnvMap } from "./envText";

export type { Write, WriteMethod } from "../platform";

/** A write the service answered with a refusal of its own; the message is the service's words. */
export class WriteRefused extends Error {
  constructor(words: string) {
    super(words);
    this.name = "WriteRefused";
  }
}

function field(answer: Record<string, unknown>, key: string): string {
  const value = answer[key];
  return typeof value === "string" ? value.trim() : "";
}

/** The service's words when `answer` says the write failed (`ok` or `success` false, `status` "error" or "failed"), else null. */
export function refusalOf(answer: unknown): string | null {
  if (typeof answer !== "object" || answer === null || Array.isArray(answer)) return null;
  const record = answer as Record<string, unknown>;
  const failed = record.ok === false || record.success === false || record.status === "error" || record.status === "failed";
  if (!failed) return null;
  return field(record, "error") || field(record, "message") || field(record, "detail") || i18n.t("load.refused");
}

function refuseFailed(answer: unknown): void {
  const words = refusalOf(answer);
  if (words !== null) throw new WriteRefused(words);
}

const isJson = (response: Response) => /\bjson\b/i.test(response.headers.get("Content-Type") ?? "");

/** A write; its answer is there for a caller that reads it (a stream is handed over unread). */
export async function sendWrite(url: string, write: Write = {}): Promise<Response> {
  const response = await apiFetch(url, writeRequest(write));
  if (isJson(response)) refuseFailed(await response.clone().json().catch(() => undefined));
  return response;
}

/** A write whose JSON answer must match `schema`. */
export async function sendWriteDecoded<S extends z.ZodType>(url: string, schema: S, write: Write = {}): Promise<z.output<S>> {
  const endpoint = endpointOf(url);
  const answer = await readJson(endpoint, await apiFetch(url, writeRequest(write)));
  refuseFailed(answer);
  return decodeAnswer(endpoint, schema, answer);
}

/**
 * A step of a protocol whose answers carry states of their own, "error" among them (a sign-in by
 * scanning a code): the caller reads the state and tells it; an error status still fails it.
 */
export async function sendStep<S extends z.ZodType>(url: string, schema: S, write: Write = {}): Promise<z.output<S>> {
  const endpoint = endpointOf(url);
  return decodeAnswer(endpoint, schema, await readJson(endpoint, await apiFetch(url, writeRequest(write))));
}

/** POSTs `body` as JSON. */
export function postJson(url: string, body: unknown): Promise<Response> {
  return sendWrite(url, { body });
}

/** Sets `entries` in the .env of the backend at `base`; `deleteKeys` are removed from it. */
export function postEnvEntries(base: string, entries: EnvMap, deleteKeys?: readonly string[]): Promise<Response> {
  return postJson(`${base}/api/config/env`, deleteKeys ? { entries, delete_keys: deleteKeys } : { entries });
}
