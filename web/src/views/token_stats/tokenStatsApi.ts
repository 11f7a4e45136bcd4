// The five statistics requests; each stands alone.
import { z } from "zod";
import { fetchJson } from "../../api/decode";
import { answerList, numberField, textField } from "../../api/shapes";
import { timeLimit } from "../../platform/timeLimit";

export const PERIODS = ["1d", "3d", "1w", "1m", "6m", "1y"] as const;
export type Period = (typeof PERIODS)[number];

export interface Totals {
  total_tokens: number;
  total_input: number;
  total_output: number;
  request_count: number;
  total_cost: number;
}

export interface GroupRow {
  group_key: string;
  total_tokens: number;
  total_cost: number;
  request_count: number;
}

export interface Bucket {
  time_bucket: string;
  total_tokens: number;
  total_input: number;
  total_output: number;
}

export interface SessionRow {
  session_id: string;
  total_input: number;
  total_output: number;
  total_tokens: number;
  request_count: number;
  total_cost: number;
  endpoints: string;
  last_call: string;
}

const TIMEOUT_MS = 5000;

const count = numberField();
const totalsShape = z.object({
  total_tokens: count,
  total_input: count,
  total_output: count,
  request_count: count,
  total_cost: count,
}) satisfies z.ZodType<Totals>;
const groupsShape = answerList(
  z.object({ group_key: textField(), total_tokens: count, total_cost: count, request_count: count }),
) satisfies z.ZodType<GroupRow[]>;
const bucketsShape = answerList(
  z.object({ time_bucket: z.string(), total_tokens: count, total_input: count, total_output: count }),
) satisfies z.ZodType<Bucket[]>;
const sessionsShape = answerList(
  z.object({
    session_id: z.string(),
    total_input: count,
    total_output: count,
    total_tokens: count,
    request_count: count,
    total_cost: count,
    endpoints: textField(),
    last_call: textField(),
  }),
) satisfies z.ZodType<SessionRow[]>;

/** The `data` of a statistics answer; a missing or null `data` is no data. */
async function data<S extends z.ZodType>(url: string, schema: S): Promise<z.output<S> | null> {
  const answer = await fetchJson(url, z.object({ data: schema.nullish() }), { signal: timeLimit(TIMEOUT_MS) });
  return answer.data ?? null;
}

/** The five requests of a period; each is a read of its own, and a missing `data` is no data. */
export function statsRequests(base: string, period: Period) {
  const stats = `${base}/api/stats/tokens`;
  return {
    totals: () => data(`${stats}/total?period=${period}`, totalsShape),
    byEndpoint: async () => (await data(`${stats}/summary?period=${period}&group_by=endpoint_name`, groupsShape)) ?? [],
    byOperation: async () => (await data(`${stats}/summary?period=${period}&group_by=operation_type`, groupsShape)) ?? [],
    timeline: async () => (await data(`${stats}/timeline?period=${period}&interval=${period === "1d" ? "hour" : "day"}`, bucketsShape)) ?? [],
    sessions: async () => (await data(`${stats}/sessions?period=${period}&limit=20`, sessionsShape)) ?? [],
  };
}
