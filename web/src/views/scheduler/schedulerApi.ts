// The scheduler view's backend requests. Changes answer `error` when the backend refused them.
import { fetchJson } from "../../api/apiJson";
import type { NotifyTarget, ScheduledTask } from "./schedulerModel";

export async function loadTasks(base: string): Promise<ScheduledTask[]> {
  return (await fetchJson<{ tasks?: ScheduledTask[] }>(`${base}/api/scheduler/tasks`)).tasks ?? [];
}

export async function loadTargets(base: string): Promise<NotifyTarget[]> {
  return (await fetchJson<{ channels?: NotifyTarget[] }>(`${base}/api/scheduler/channels`)).channels ?? [];
}

type Answer = { error?: string };

export function saveTask(base: string, id: string | null, body: Record<string, unknown>): Promise<Answer> {
  const url = id ? `${base}/api/scheduler/tasks/${encodeURIComponent(id)}` : `${base}/api/scheduler/tasks`;
  return fetchJson<Answer>(url, { method: id ? "PUT" : "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
}

export function taskAction(base: string, id: string, action: "toggle" | "trigger" | "delete"): Promise<Answer> {
  const url = `${base}/api/scheduler/tasks/${encodeURIComponent(id)}`;
  if (action === "delete") return fetchJson<Answer>(url, { method: "DELETE" });
  return fetchJson<Answer>(`${url}/${action}`, { method: "POST" });
}
