// The security view's calls: reads through the common backend request, and every change through
// the one write helper, so an error status or an answer that says it failed is a failed save.
import { z } from "zod";
import { sendWriteDecoded } from "../../api/backendWrite";
import { fetchJson } from "../../api/decode";
import { answerList, anyJson } from "../../api/shapes";
import type { AuditEntry, Checkpoint, Commands, Sandbox, Zones } from "./securityModel";

const PREFIX = "/api/config/security";

const read = <S extends z.ZodType>(base: string, path: string, schema: S) => fetchJson(`${base}${PREFIX}${path}`, schema);

/** Writes `record` to the policy record at `path`. */
export const saveRecord = (base: string, path: string, record: unknown) => sendWriteDecoded(`${base}${PREFIX}${path}`, anyJson, { body: record });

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
  Promise.all([read(base, "/zones", zonesShape), read(base, "/commands", commandsShape), read(base, "/sandbox", sandboxShape)]);

export const loadAudit = async (base: string) => (await read(base, "/audit", auditShape)).entries;
export const loadCheckpoints = async (base: string) => (await read(base, "/checkpoints", checkpointsShape)).checkpoints;
export const rewind = (base: string, checkpointId: string) => saveRecord(base, "/checkpoint/rewind", { checkpoint_id: checkpointId });
