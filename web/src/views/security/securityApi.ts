// The security view's calls: plain fetches whose answers are always read as JSON (the backend's error
// answers carry JSON too), without a time-out.
import type { AuditEntry, Checkpoint, Commands, Sandbox, Zones } from "./securityModel";

const PREFIX = "/api/config/security";

export async function call<T>(base: string, path: string, body?: unknown): Promise<T> {
  const response = await fetch(`${base}${PREFIX}${path}`, {
    method: body === undefined ? "GET" : "POST",
    headers: { "Content-Type": "application/json" },
    ...(body === undefined ? {} : { body: JSON.stringify(body) }),
  });
  return (await response.json()) as T;
}

export const loadPolicy = (base: string) =>
  Promise.all([call<Zones>(base, "/zones"), call<Commands>(base, "/commands"), call<Sandbox>(base, "/sandbox")]);

export const loadAudit = async (base: string) => (await call<{ entries?: AuditEntry[] }>(base, "/audit")).entries ?? [];
export const loadCheckpoints = async (base: string) => (await call<{ checkpoints?: Checkpoint[] }>(base, "/checkpoints")).checkpoints ?? [];
export const rewind = (base: string, checkpointId: string) => call<unknown>(base, "/checkpoint/rewind", { checkpoint_id: checkpointId });
