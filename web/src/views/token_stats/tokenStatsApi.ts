// The five statistics requests; each stands alone and a failed one yields nothing.
import { z } from "zod";
import { fetchJson } from "../../api/decode";
import { lenientList, numberField, textField } from "../../api/shapes";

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

export interface TokenStats {
  totals: Totals | null;
  byEndpoint: GroupRow[];
  byOperation: GroupRow[];
  timeline: Bucket[];
  sessions: SessionRow[];
  allFailed: boolean;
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
const groupsShape = lenientList(
  z.object({ group_key: textField(), total_tokens: count, total_cost: count, request_count: count }),
) satisfies z.ZodType<GroupRow[]>;
const bucketsShape = lenientList(
  z.object({ time_bucket: z.string(), total_tokens: count, total_input: count, total_output: count }),
) satisfies z.ZodType<Bucket[]>;
const sessionsShape = lenientList(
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
  const answer = await fetchJson(url, z.object({ data: schema.nullish() }), { signal: AbortSignal.timeout(TIMEOUT_MS) });
  return answer.data ?? null;
}

export async function loadStats(base: string, period: Period): Promise<TokenStats> {
  const stats = `${base}/api/stats/tokens`;
  const results = await Promise.allSettled([
    data(`${stats}/total?period=${period}`, totalsShape),
    data(`${stats}/summary?period=${period}&group_by=endpoint_name`, groupsShape),
    data(`${stats}/summary?period=${period}&group_by=operation_type`, groupsShape),
    data(`${stats}/timeline?period=${period}&interval=${period === "1d" ? "hour" : "day"}`, bucketsShape),
    data(`${stats}/sessions?period=${period}&limit=20`, sessionsShape),
  ]);
  const value = <T,>(index: number): T | null => {
    const result = results[index];
    return result.status === "fulfilled" ? (result.value as T | null) : null;
  };
  const list = <T,>(index: number): T[] => {
    const got = value<T[]>(index);
    return Array.isArray(got) ? got : [];
  };
  return {
    totals: value<Totals>(0),
    byEndpoint: list<GroupRow>(1),
    byOperation: list<GroupRow>(2),
    timeline: list<Bucket>(3),
    sessions: list<SessionRow>(4),
    allFailed: results.every((result) => result.status === "rejected"),
  };
}
