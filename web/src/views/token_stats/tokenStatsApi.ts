// The five statistics requests; each stands alone and a failed one yields nothing.
import { apiFetch } from "../../platform";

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

async function data<T>(url: string): Promise<T | null> {
  const answer = (await (await apiFetch(url, { signal: AbortSignal.timeout(TIMEOUT_MS) })).json()) as { data?: T };
  return answer.data ?? null;
}

export async function loadStats(base: string, period: Period): Promise<TokenStats> {
  const stats = `${base}/api/stats/tokens`;
  const results = await Promise.allSettled([
    data<Totals>(`${stats}/total?period=${period}`),
    data<GroupRow[]>(`${stats}/summary?period=${period}&group_by=endpoint_name`),
    data<GroupRow[]>(`${stats}/summary?period=${period}&group_by=operation_type`),
    data<Bucket[]>(`${stats}/timeline?period=${period}&interval=${period === "1d" ? "hour" : "day"}`),
    data<SessionRow[]>(`${stats}/sessions?period=${period}&limit=20`),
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
