// The scheduler view's backend requests. A change the backend refused (an error status, or an
// answer that carries an `error`) fails in its words, through the write helper.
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

export async function loadTasks(base: string, signal?: AbortSignal): Promise<ScheduledTask[]> {
  return (await getJson(`${base}/api/scheduler/tasks`, tasksShape, REQUEST_LIMIT_MS, signal)).tasks;
}

export async function loadTargets(base: string): Promise<NotifyTarget[]> {
  return (await fetchJson(`${base}/api/scheduler/channels`, targetsShape)).channels;
}

const taskUrl = (base: string, id: string) => `${base}/api/scheduler/tasks/${encodeURIComponent(id)}`;

/** A new task, or the task `id` changed. */
export async function saveTask(base: string, id: string | null, body: Record<string, unknown>): Promise<void> {
  if (id) await sendWriteDecoded(taskUrl(base, id), anyObject, { method: "PUT", body });
  else await sendWriteDecoded(`${base}/api/scheduler/tasks`, anyObject, { body });
}

export async function deleteTask(base: string, id: string): Promise<void> {
  await sendWriteDecoded(taskUrl(base, id), anyObject, { method: "DELETE" });
}

/** Pauses or resumes a task, or runs it now. */
export async function taskAction(base: string, id: string, action: "toggle" | "trigger"): Promise<void> {
  await sendWriteDecoded(`${taskUrl(base, id)}/${action}`, anyObject);
}
