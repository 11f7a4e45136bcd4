// The backend's health answer, read in one place by every part of the page that asks
// /api/health: a field of the wrong type is left out (and logged once), an answer that is
// not an object at all is that request's error.
import { z } from "zod";
import { unreadableBody } from "./answer";
import { logger } from "./logger";
import { normalizeServerUrl } from "./servers";
import { reasonInBody } from "./serverWords";
import { isTimeout, timeLimit } from "./timeLimit";

export interface HealthAnswer {
  status?: string;
  version?: string;
  pid?: number;
  service?: string;
  app_name?: string;
  local_ip?: string;
}

const ENDPOINT = "/api/health";
const logged = new Set<string>();

/** The heartbeat asks every few seconds: each kind of fault is logged the first time only. */
function warnOnce(key: string, message: string): void {
  if (logged.has(key)) return;
  logged.add(key);
  logger.warn("API", message, { endpoint: ENDPOINT });
}

function kindOf(value: unknown): string {
  if (Array.isArray(value)) return "list";
  return value === null ? "null" : typeof value;
}

/** A field the page shows only when present: missing or null reads as absent, another type is ignored. */
function field<T extends z.ZodType>(name: string, schema: T) {
  return schema
    .nullish()
    .transform((value) => value ?? undefined)
    .catch((context) => {
      const kind = kindOf(context.value);
      warnOnce(`${name}:${kind}`, `Ignored "${name}" of ${ENDPOINT}: expected ${schema.type}, received ${kind}`);
      return undefined;
    });
}

const healthShape = z.object({
  status: field("status", z.string()),
  version: field("version", z.string()),
  pid: field("pid", z.number().int().nonnegative()),
  service: field("service", z.string()),
  app_name: field("app_name", z.string()),
  local_ip: field("local_ip", z.string()),
});

function rejectHealth(kind: string): never {
  warnOnce(`answer:${kind}`, `Unexpected answer from ${ENDPOINT}: ${kind}`);
  throw new Error(`Unexpected answer from ${ENDPOINT}: ${kind}`);
}

/** The fields of a health answer; throws when the answer is not an object. */
export function decodeHealth(value: unknown): HealthAnswer {
  const result = healthShape.safeParse(value);
  if (!result.success) rejectHealth(`expected object, received ${kindOf(value)}`);
  return result.data;
}

/** Reads a health reply's body; an empty, HTML or cut-off body is an error like a wrong shape. */
export async function readHealthAnswer(response: Response): Promise<HealthAnswer> {
  const text = await response.text();
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    rejectHealth(unreadableBody(text));
  }
  return decodeHealth(value);
}

/** What one ask of /api/health got: a health answer, another status, an unreadable 2xx body, or no answer at all. */
export type HealthReply =
  | { kind: "health"; health: HealthAnswer }
  | { kind: "status"; status: number; reason: string }
  | { kind: "unreadable"; error: unknown }
  | { kind: "none"; error: unknown };

/** Asks `base` for its health within `timeoutMs` (and until `signal` aborts); never throws. */
export async function askHealth(base: string, timeoutMs: number, signal?: AbortSignal): Promise<HealthReply> {
  let response: Response;
  try {
    response = await fetch(`${base}${ENDPOINT}`, { signal: timeLimit(timeoutMs, signal) });
  } catch (error) {
    return { kind: "none", error };
  }
  if (!response.ok) return { kind: "status", status: response.status, reason: reasonInBody(await response.text().catch(() => "")) };
  try {
    return { kind: "health", health: await readHealthAnswer(response) };
  } catch (error) {
    return { kind: "unreadable", error };
  }
}

/** The answer of a 2xx reply; null for no answer, a time-out, another status or an answer of the wrong shape. */
export async function probeHealth(base: string, timeoutMs: number, signal?: AbortSignal): Promise<HealthAnswer | null> {
  const reply = await askHealth(base, timeoutMs, signal);
  return reply.kind === "health" ? reply.health : null;
}

/** Why a test failed: no answer in time, no answer at all, or an error status (with the server's words, "" for none). */
export type ConnectionFailure = { kind: "timeout" } | { kind: "unreachable" } | { kind: "status"; status: number; reason: string };

export type ConnectionTest = { ok: true; name?: string; version?: string } | { ok: false; failure: ConnectionFailure };

/** The server manager's test of an address; the page words the failure in the user's language. */
export async function testConnection(url: string): Promise<ConnectionTest> {
  const reply = await askHealth(normalizeServerUrl(url), 5000);
  if (reply.kind === "health") return { ok: true, name: reply.health.app_name, version: reply.health.version };
  if (reply.kind === "status") return { ok: false, failure: { kind: "status", status: reply.status, reason: reply.reason } };
  if (reply.kind === "none" && isTimeout(reply.error)) return { ok: false, failure: { kind: "timeout" } };
  return { ok: false, failure: { kind: "unreachable" } };
}
