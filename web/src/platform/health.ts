// The backend's health answer, read in one place by every part of the page that asks
// /api/health: a field of the wrong type is left out (and logged once), an answer that is
// not an object at all is that request's error.
import { z } from "zod";
import { unreadableBody } from "./answer";
import { logger } from "./logger";
import { normalizeServerUrl } from "./servers";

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

/** The answer of a 2xx reply; null for no answer, a time-out, another status or an answer of the wrong shape. */
export async function probeHealth(base: string, timeoutMs: number): Promise<HealthAnswer | null> {
  try {
    const response = await fetch(`${base}${ENDPOINT}`, { signal: AbortSignal.timeout(timeoutMs) });
    return response.ok ? await readHealthAnswer(response) : null;
  } catch {
    return null;
  }
}

/** Why a test failed: no answer in time, no answer at all, or an answer of another status. */
export type ConnectionFailure = { kind: "timeout" } | { kind: "unreachable" } | { kind: "status"; status: number };

export type ConnectionTest = { ok: true; name?: string; version?: string } | { ok: false; failure: ConnectionFailure };

/** The server manager's test of an address; the page words the failure in the user's language. */
export async function testConnection(url: string): Promise<ConnectionTest> {
  try {
    const response = await fetch(`${normalizeServerUrl(url)}/api/health`, { signal: AbortSignal.timeout(5000) });
    if (!response.ok) return { ok: false, failure: { kind: "status", status: response.status } };
    const health = await readHealthAnswer(response);
    return { ok: true, name: health.app_name, version: health.version };
  } catch (error) {
    const text = String(error instanceof Error ? `${error.name} ${error.message}` : error).toLowerCase();
    if (text.includes("abort") || text.includes("timeout")) return { ok: false, failure: { kind: "timeout" } };
    return { ok: false, failure: { kind: "unreachable" } };
  }
}
