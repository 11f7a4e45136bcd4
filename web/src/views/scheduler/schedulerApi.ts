// The scheduler view's backend requests. Changes answer `error` when the backend refused them.
import { z } from "zod";
import { fetchJson, getJson } from "../../api/decode";
import { sendWriteDecoded } from "../../api/backendWrite";
import { answerList, anyObject, maybe } from "../../api/shapes";
import { REQUEST_LIMIT_MS } from "../../platform";
import type { NotifyTarget, ScheduledTask } from "./schedulerModel";

const nullableText = z.string().nullish().catch(null);
const tasksShape = z.object({
  tasks: answerList(
    // the fields the page does not know pass through, so that a save sends them back
    z.looseObject({
      id: z.string(),
      name: z.string().catch(""),
      task_type: z.enum(["reminder", "task"]).catch("task"),
      trigger_type: z.string().catch(""),
      trigger_config: anyObject.catch({}),
      status: z.string().catch(""),
      enabled: z.boolean().catch(false),
      deletable: maybe.flag,
      next_run: nullableText,
      last_run: nullableText,
      run_count: maybe.number,
      fail_count: maybe.number,
      reminder_message: nullableText,
      prompt: nullableText,
      channel_id: nullableText,
      chat_id: nullableText,
    }),
  ),
}) satisfies z.ZodType<{ tasks: ScheduledTask[] }>;

const targetsShape = z.object({
  channels: answerList(
    z.object({
      channel_id: z.string(),
      chat_id: z.string(),
      chat_type: maybe.text,
      chat_name: maybe.text,
      alias: maybe.text,
      bot_display_name: maybe.text,
    }),
  ),
}) satisfies z.ZodType<{ channels: NotifyTarget[] }>;

const answerShape = z.looseObject({ error: maybe.text });

export async function loadTasks(base: string, signal?: AbortSignal): Promise<ScheduledTask[]> {
  return (await getJson(`${base}/api/scheduler/tasks`, tasksShape, REQUEST_LIMIT_MS, signal)).tasks;
}

export async function loadTargets(base: string): Promise<NotifyTarget[]> {
  return (await fetchJson(`${base}/api/scheduler/channels`, targetsShape)).channels;
}

type Answer = { error?: string };

export function saveTask(base: string, id: string | null, body: Record<string, unknown>): Promise<Answer> {
  const url = id ? `${base}/api/scheduler/tasks/${encodeURIComponent(id)}` : `${base}/api/scheduler/tasks`;
  return sendWriteDecoded(url, answerShape, { method: id ? "PUT" : "POST", body });
}

export function taskAction(base: string, id: string, action: "toggle" | "trigger" | "delete"): Promise<Answer> {
  const url = `${base}/api/scheduler/tasks/${encodeURIComponent(id)}`;
  if (action === "delete") return sendWriteDecoded(url, answerShape, { method: "DELETE" });
  return sendWriteDecoded(`${url}/${action}`, answerShape);
}
