// Memory records, statistics and review progress as the backend sends them, with their display rules.
import { z } from "zod";
import { answerList, numberField, optNumber, optText, scalarText, textList } from "../../api/shapes";
import type { ReviewNumbers } from "../../config/personas";
import { statusSays } from "../../platform";

export interface MemoryRecord {
  id: string;
  type: string;
  content: string;
  importance_score: number;
  created_at: string;
  subject?: string;
  predicate?: string;
  tags: string[];
}

export interface MemoryStats {
  total: number;
  avg_score: number;
  by_type: Record<string, number>;
}

export interface ReviewProgress {
  status?: string;
  phase?: string;
  batch?: number;
  total_batches?: number;
  processed?: number;
  total_memories?: number;
  report?: ReviewNumbers;
  error?: unknown;
  message?: unknown;
}

export const MEMORY_TYPES: Record<string, { label: string; color: string }> = {
  fact: { label: "事实", color: "#3b82f6" },
  preference: { label: "偏好", color: "#8b5cf6" },
  skill: { label: "技能", color: "#10b981" },
  rule: { label: "规则", color: "#f59e0b" },
  error: { label: "经验教训", color: "#ef4444" },
  experience: { label: "经验", color: "#06b6d4" },
  persona_trait: { label: "人格特征", color: "#ec4899" },
  context: { label: "上下文", color: "#6b7280" },
};

export const typeMeta = (type: string) => MEMORY_TYPES[type] ?? { label: type, color: "#6b7280" };

const optionalText = scalarText().transform((value) => value || undefined);

const memoryShape = z.object({
  id: scalarText(),
  type: scalarText(),
  content: scalarText(),
  importance_score: numberField(),
  created_at: scalarText(),
  subject: optionalText,
  predicate: optionalText,
  tags: textList,
}) satisfies z.ZodType<MemoryRecord>;

/** The memory list answer; rows that are not memories are left out. */
export const memoryListShape = z.object({ memories: answerList(memoryShape) });

/** The statistics answer; missing counts read as 0. */
// figures are shown as read: an answer without them is a failed read, never zeros
export const memoryStatsShape = z.object({
  total: z.number(),
  avg_score: z.number(),
  by_type: z
    .record(z.string(), numberField())
    .nullish()
    .transform((byType) => byType ?? {}),
}) satisfies z.ZodType<MemoryStats>;

const reportShape = z.object({
  deleted: numberField(),
  updated: numberField(),
  merged: numberField(),
  kept: numberField(),
  errors: numberField(),
});

const progressShape = z.object({
  status: optText,
  phase: optText,
  batch: optNumber,
  total_batches: optNumber,
  processed: optNumber,
  total_memories: optNumber,
  report: reportShape.nullish().transform((report) => report ?? undefined),
  // why a review failed, in the service's words whatever it holds them in (a record, a `true` beside a message)
  error: z.unknown().optional(),
  message: z.unknown().optional(),
}) satisfies z.ZodType<ReviewProgress>;

/** The review status: its progress either nested under `progress` or as the answer itself. */
export const reviewStatusShape = progressShape.extend({
  progress: progressShape.nullish().transform((progress) => progress ?? undefined),
});

export function scoreColor(score: number): string {
  if (score >= 0.85) return "#10b981";
  if (score >= 0.7) return "#f59e0b";
  return "#6b7280";
}

/** "{month}/{day} {hh}:{mm}" in local time; "-" when missing or unreadable. */
export function formatCreated(text: string): string {
  if (!text) return "-";
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return "-";
  const pad = (value: number) => String(value).padStart(2, "0");
  return `${date.getMonth() + 1}/${date.getDate()} ${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

/** Edited score text: anything that does not read as a number counts as 0. */
export function parseScore(text: string): number {
  const value = Number.parseFloat(text);
  return Number.isFinite(value) ? value : 0;
}

export function deleteOneMessage(content: string): string {
  const shown = content.length > 40 ? `${content.slice(0, 40)}...` : content;
  return `确定删除这条记忆？\n\n"${shown}"`;
}

export function reviewProgressView(progress: ReviewProgress) {
  const total = progress.total_batches ?? 0;
  const done = progress.batch ?? 0;
  const waiting = progress.phase === "llm_calling";
  const percent = total === 0 ? 0 : ((waiting ? done + 0.5 : done) / total) * 100;
  const text = total === 0 ? "准备中..." : waiting ? `正在审查第 ${done + 1}/${total} 批` : `已完成 ${done}/${total} 批`;
  const count = progress.total_memories ? `${progress.processed ?? 0}/${progress.total_memories} 条记忆` : null;
  return { percent, bar: Math.min(percent, 100), text, waiting, count };
}

export const REVIEW_FINISHED = new Set(["done", "error", "cancelled"]);

/** A review's state as the page tells it: in lower case, a failure said any way ("ERROR", "failed") is "error". */
export function reviewState(status: string | undefined): string {
  const word = (status ?? "").trim().toLowerCase();
  if (word === "canceled") return "cancelled";
  return statusSays(word) === "failed" ? "error" : word;
}
