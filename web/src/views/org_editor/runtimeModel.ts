// Inbox priorities and categories, blackboard types, and the times the runtime panels show.
import { timeMs } from "./projectModel";

const PRIORITIES: Record<string, [string, string]> = {
  alert: ["#ef4444", "紧急"],
  approval: ["#f59e0b", "待审批"],
  action: ["#3b82f6", "待处理"],
  warning: ["#f97316", "警告"],
  notice: ["#8b5cf6", "通知"],
  info: ["#6b7280", "消息"],
};

export function inboxPriority(priority: string): { color: string; label: string } {
  const [color, label] = PRIORITIES[priority] ?? ["#6b7280", priority];
  return { color, label };
}

const CATEGORIES: Record<string, string> = {
  task_complete: "任务完成",
  approval: "审批",
  progress: "进度",
  warning: "警告",
  scaling: "扩编",
};

/** Chip text of a category; none for general messages. */
export function inboxCategory(category: string | undefined): string | null {
  if (!category || category === "general") return null;
  return CATEGORIES[category] ?? category;
}

const MEMORY_TYPES: Record<string, [string, string]> = {
  fact: ["#3b82f6", "事实"],
  decision: ["#f59e0b", "决策"],
  lesson: ["#10b981", "经验"],
  progress: ["#8b5cf6", "进展"],
  todo: ["#ef4444", "待办"],
};

export function memoryType(type: string): { color: string; label: string } {
  const [color, label] = MEMORY_TYPES[type] ?? ["#6b7280", type];
  return { color, label };
}

const pad = (n: number) => String(n).padStart(2, "0");

/** "M/D HH:MM" of a backend time, or "" when it does not read. */
export function monthDayTime(value: string | number | null | undefined): string {
  const ms = timeMs(value);
  if (ms === null) return "";
  const date = new Date(ms);
  return `${date.getMonth() + 1}/${date.getDate()} ${pad(date.getHours())}:${pad(date.getMinutes())}`;
}
