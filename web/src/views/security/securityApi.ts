// The security view's calls: plain fetches without a time-out. A change's answer is read as JSON
// whatever its status (the backend's error answers carry JSON too); a read with an error status failed.
import { z } from "zod";
import { decodeAnswer, endpointOf, readJson } from "../../api/decode";
import { answerList, anyJson } from "../../api/shapes";
import { writeRequest } from "../../platform";
import type { AuditEntry, Checkpoint, Commands, Sandbox, Zones } from "./securityModel";

const PREFIX = "/api/config/security";

export async function call<S extends z.ZodType>(base: string, path: string, schema: S, body?: unknown): Promise<z.output<S>> {
  const url = `${base}${PREFIX}${path}`;
  const response = await fetch(url, body === undefined ? {} : writeRequest({ body }));
  const endpoint = endpointOf(url);
  if (body === undefined && !response.ok) throw new Error(`HTTP ${response.status}: ${(await response.text()).slice(0, 200)}`);
  return decodeAnswer(endpoint, schema, await readJson(endpoint, response));
}

const texts = z.array(z.string());
export const zonesShape = z.object({
  workspace: texts,
  controlled: texts,
  protected: texts,
  forbidden: texts,
}) satisfies z.ZodType<Zones>;
const commandsShape = z.object({
  custom_critical: texts,
  custom_high: texts,
  excluded_patterns: texts,
  blocked_commands: texts,
}) satisfies z.ZodType<Commands>;
const sandboxShape = z.object({
  enabled: z.boolean(),
  backend: z.string(),
  sandbox_risk_levels: texts,
  exempt_commands: texts,
}) satisfies z.ZodType<Sandbox>;
const auditShape = z.object({
  entries: answerList(z.object({ decision: z.string(), tool: z.string(), reason: z.string().catch(""), ts: z.number() })),
}) satisfies z.ZodType<{ entries: AuditEntry[] }>;
const checkpointsShape = z.object({
  checkpoints: answerList(
    z.object({ checkpoint_id: z.string(), tool_name: z.string().catch(""), file_count: z.number().catch(0), timestamp: z.number() }),
  ),
}) satisfies z.ZodType<{ checkpoints: Checkpoint[] }>;

export const loadPolicy = (base: string) =>
  Promise.all([call(base, "/zones", zonesShape), call(base, "/commands", commandsShape), call(base, "/sandbox", sandboxShape)]);

export const loadAudit = async (base: string) => (await call(base, "/audit", auditShape)).entries;
export const loadCheckpoints = async (base: string) => (await call(base, "/checkpoints", checkpointsShape)).checkpoints;
export const rewind = (base: string, checkpointId: string) => call(base, "/checkpoint/rewind", anyJson, { checkpoint_id: checkpointId });
