// Scheduled tasks as the backend sends them, the form that edits one, and the texts shown for triggers and targets.
import type { TFunction } from "i18next";

export type TriggerType = "once" | "interval" | "cron";

export interface ScheduledTask {
  /** Fields the page does not show pass through as read. */
  [field: string]: unknown;
  id: string;
  name: string;
  task_type: "reminder" | "task";
  trigger_type: string;
  trigger_config: Record<string, unknown>;
  status: string;
  enabled: boolean;
  deletable?: boolean;
  next_run?: string | null;
  last_run?: string | null;
  run_count?: number;
  fail_count?: number;
  reminder_message?: string | null;
  prompt?: string | null;
  channel_id?: string | null;
  chat_id?: string | null;
}

export interface NotifyTarget {
  channel_id: string;
  chat_id: string;
  chat_type?: string;
  chat_name?: string;
  alias?: string;
  bot_display_name?: string;
}

export type ScheduleMode = "once" | "interval" | "daily" | "weekly" | "monthly" | "custom";
export type IntervalUnit = "seconds" | "minutes" | "hours" | "days";

export interface TaskForm {
  name: string;
  task_type: "reminder" | "task";
  scheduleMode: ScheduleMode;
  runAt: string;
  intervalValue: number;
  intervalUnit: IntervalUnit;
  timeHour: number;
  timeMinute: number;
  weekday: number;
  dayOfMonth: number;
  cronExpr: string;
  reminder_message: string;
  prompt: string;
  channel_id: string;
  chat_id: string;
  enabled: boolean;
}

export const EMPTY_FORM: TaskForm = {
  name: "",
  task_type: "reminder",
  scheduleMode: "once",
  runAt: "",
  intervalValue: 30,
  intervalUnit: "minutes",
  timeHour: 9,
  timeMinute: 0,
  weekday: 1,
  dayOfMonth: 1,
  cronExpr: "",
  reminder_message: "",
  prompt: "",
  channel_id: "",
  chat_id: "",
  enabled: true,
};

export const CHANNEL_LABELS: Record<string, string> = {
  telegram: "Telegram",
  dingtalk: "钉钉",
  feishu: "飞书",
  wework: "企业微信",
  wework_ws: "企业微信",
  wework_bot: "企业微信",
  qqbot: "QQ",
  onebot: "QQ(OneBot)",
  onebot_reverse: "QQ(OneBot)",
  wechat: "微信",
  discord: "Discord",
  slack: "Slack",
  whatsapp: "WhatsApp",
  web: "Web",
};

export const platformOf = (channelId: string) => channelId.split(":")[0];
export const platformLabel = (platform: string) => CHANNEL_LABELS[platform.toLowerCase()] ?? platform;

// ---- tabs and search

export type TaskTab = "active" | "completed" | "all";

export function inTab(task: ScheduledTask, tab: TaskTab): boolean {
  if (tab === "all") return true;
  if (tab === "completed") return ["completed", "failed", "cancelled"].includes(task.status);
  return ["pending", "scheduled", "running"].includes(task.status) || (task.status === "disabled" && task.enabled);
}

export function matchesSearch(task: ScheduledTask, search: string): boolean {
  const needle = search.trim().toLowerCase();
  if (!needle) return true;
  return [task.name, task.reminder_message, task.prompt].some((text) => (text ?? "").toLowerCase().includes(needle));
}

// ---- triggers

const CLOCK_FIELD = /^\d{1,2}$/;

function cronFields(cron: unknown): string[] | null {
  if (typeof cron !== "string") return null;
  const fields = cron.trim().split(/\s+/);
  if (fields.length !== 5 || !CLOCK_FIELD.test(fields[0]) || !CLOCK_FIELD.test(fields[1])) return null;
  return fields;
}

export function describeMode(triggerType: string, config: Record<string, unknown>): ScheduleMode {
  if (triggerType === "interval") return "interval";
  if (triggerType !== "cron") return "once";
  const fields = cronFields(config.cron);
  if (!fields) return "custom";
  const [, , day, month, weekday] = fields;
  if (day === "*" && month === "*" && weekday === "*") return "daily";
  if (day === "*" && month === "*" && CLOCK_FIELD.test(weekday)) return "weekly";
  if (CLOCK_FIELD.test(day) && month === "*" && weekday === "*") return "monthly";
  return "custom";
}

const num = (value: unknown) => (typeof value === "number" ? value : Number(value ?? 0) || 0);

export function intervalSeconds(config: Record<string, unknown>): number {
  const minutes = num(config.interval_minutes ?? config.interval);
  return num(config.interval_days) * 86400 + num(config.interval_hours) * 3600 + minutes * 60 + num(config.interval_seconds);
}

export function formToTrigger(form: TaskForm): { trigger_type: TriggerType; trigger_config: Record<string, unknown> } {
  const clock = `${form.timeMinute} ${form.timeHour}`;
  switch (form.scheduleMode) {
    case "once":
      return { trigger_type: "once", trigger_config: { run_at: form.runAt.replace("T", " ") } };
    case "interval": {
      if (form.intervalUnit === "seconds") return { trigger_type: "interval", trigger_config: { interval_seconds: form.intervalValue } };
      const factor = { minutes: 1, hours: 60, days: 1440 }[form.intervalUnit];
      return { trigger_type: "interval", trigger_config: { interval_minutes: form.intervalValue * factor } };
    }
    case "daily":
      return { trigger_type: "cron", trigger_config: { cron: `${clock} * * *` } };
    case "weekly":
      return { trigger_type: "cron", trigger_config: { cron: `${clock} * * ${form.weekday}` } };
    case "monthly":
      return { trigger_type: "cron", trigger_config: { cron: `${clock} ${form.dayOfMonth} * *` } };
    case "custom":
      return { trigger_type: "cron", trigger_config: { cron: form.cronExpr } };
  }
}

export function triggerToForm(task: ScheduledTask): TaskForm {
  const config = task.trigger_config ?? {};
  const mode = describeMode(task.trigger_type, config);
  const form: TaskForm = {
    ...EMPTY_FORM,
    name: task.name ?? "",
    task_type: task.task_type,
    scheduleMode: mode,
    reminder_message: task.reminder_message ?? "",
    prompt: task.prompt ?? "",
    channel_id: task.channel_id ?? "",
    chat_id: task.chat_id ?? "",
    enabled: task.enabled,
  };
  if (mode === "once") return { ...form, runAt: String(config.run_at ?? "").replace(" ", "T").slice(0, 16) };
  if (mode === "custom") return { ...form, cronExpr: String(config.cron ?? "") };
  if (mode === "interval") {
    const total = intervalSeconds(config);
    if (total >= 86400 && total % 86400 === 0) return { ...form, intervalValue: total / 86400, intervalUnit: "days" };
    if (total >= 3600 && total % 3600 === 0) return { ...form, intervalValue: total / 3600, intervalUnit: "hours" };
    if (total >= 60 && total % 60 === 0) return { ...form, intervalValue: total / 60, intervalUnit: "minutes" };
    return { ...form, intervalValue: Math.max(1, total), intervalUnit: "seconds" };
  }
  const fields = String(config.cron || "0 9 * * *").trim().split(/\s+/);
  const field = (index: number, fallback: number) => {
    const value = Number(fields[index]);
    return Number.isFinite(value) ? value : fallback;
  };
  return { ...form, timeMinute: field(0, 0), timeHour: field(1, 9), weekday: field(4, 1), dayOfMonth: field(2, 1) };
}

export function formatDate(value: string | null | undefined): string {
  if (!value) return "-";
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return value;
  return date.toLocaleString(undefined, { year: "numeric", month: "2-digit", day: "2-digit", hour: "2-digit", minute: "2-digit" });
}

const pad = (value: string | number) => String(value).padStart(2, "0");

export function weekdayNames(t: TFunction): string[] {
  const names = t("scheduler.weekdays", { returnObjects: true });
  return Array.isArray(names) && names.length === 7 ? (names as string[]) : ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
}

export function describeTrigger(task: ScheduledTask, t: TFunction): string {
  const config = task.trigger_config ?? {};
  if (task.trigger_type === "once") return config.run_at ? formatDate(String(config.run_at)) : t("scheduler.triggerOnce");
  if (task.trigger_type === "interval") {
    const total = intervalSeconds(config);
    if (total > 0 && total < 60) return `${t("scheduler.triggerInterval")} ${total}s`;
    const minutes = total / 60;
    if (minutes >= 1440 && minutes % 1440 === 0) return `${t("scheduler.triggerInterval")} ${minutes / 1440} ${t("scheduler.intervalDays")}`;
    if (minutes >= 60 && minutes % 60 === 0) return `${t("scheduler.triggerInterval")} ${minutes / 60} ${t("scheduler.intervalHours")}`;
    return `${t("scheduler.triggerInterval")} ${minutes} ${t("scheduler.intervalMinutes")}`;
  }
  if (task.trigger_type === "cron") {
    const fields = cronFields(config.cron);
    if (!fields) return String(config.cron ?? "");
    const clock = `${pad(fields[1])}:${pad(fields[0])}`;
    switch (describeMode("cron", config)) {
      case "daily":
        return `${t("scheduler.triggerDaily")} ${clock}`;
      case "weekly":
        return `${t("scheduler.triggerWeekly")} ${weekdayNames(t)[Number(fields[4])] ?? fields[4]} ${clock}`;
      case "monthly":
        return `${t("scheduler.triggerMonthly")} ${fields[2]} ${clock}`;
      default:
        return String(config.cron);
    }
  }
  return task.trigger_type;
}

// ---- notification targets

export function shortChatId(chatId: string): string {
  return chatId.length > 16 ? `${chatId.slice(0, 8)}…${chatId.slice(-6)}` : chatId;
}

export function targetText(channelId: string | null | undefined, chatId: string | null | undefined): string {
  if (!channelId) return "";
  const label = platformLabel(platformOf(channelId));
  return chatId ? `${label} · ${shortChatId(chatId)}` : label;
}

export interface TargetGroup {
  label: string;
  platform: string;
  targets: NotifyTarget[];
}

export function groupTargets(targets: NotifyTarget[]): TargetGroup[] {
  const groups = new Map<string, TargetGroup>();
  for (const target of targets) {
    const platform = platformOf(target.channel_id);
    const colon = target.channel_id.indexOf(":");
    const bot = target.bot_display_name || (colon >= 0 ? target.channel_id.slice(colon + 1) : "");
    const label = bot ? `${platformLabel(platform)} · ${bot}` : platformLabel(platform);
    if (!groups.has(label)) groups.set(label, { label, platform, targets: [] });
    groups.get(label)!.targets.push(target);
  }
  return [...groups.values()];
}

export function targetEntryText(target: NotifyTarget): string {
  const mark = target.chat_type === "group" ? "👥" : "💬";
  return `${mark} ${target.alias || target.chat_name || shortChatId(target.chat_id)}`;
}

/** The first failed check's text key, or null when the form can be sent. */
export function validateForm(form: TaskForm): string | null {
  if (!form.name.trim()) return "scheduler.namePlaceholder";
  if (form.scheduleMode === "once" && !form.runAt) return "scheduler.runAt";
  if (form.scheduleMode === "custom" && !form.cronExpr.trim()) return "scheduler.cronExpression";
  if (form.task_type === "reminder" && !form.reminder_message.trim()) return "scheduler.reminderPlaceholder";
  if (form.task_type === "task" && !form.prompt.trim()) return "scheduler.promptPlaceholder";
  return null;
}

export function taskBody(form: TaskForm): Record<string, unknown> {
  return {
    name: form.name.trim(),
    task_type: form.task_type,
    ...formToTrigger(form),
    reminder_message: form.task_type === "reminder" ? form.reminder_message : null,
    prompt: form.task_type === "task" ? form.prompt : "",
    channel_id: form.channel_id,
    chat_id: form.chat_id,
    enabled: form.enabled,
  };
}

/** The fields the backend keeps itself (identity, state, counts): a save never sends them back. */
const SERVER_FIELDS = ["id", "status", "deletable", "next_run", "last_run", "run_count", "fail_count"];
const SCHEDULE_FIELDS: Array<keyof TaskForm> = ["scheduleMode", "runAt", "intervalValue", "intervalUnit", "timeHour", "timeMinute", "weekday", "dayOfMonth", "cronExpr"];
/** The trigger settings the form writes; any other one of a trigger's config is kept. */
const FORM_TRIGGER_KEYS = ["run_at", "interval", "interval_seconds", "interval_minutes", "interval_hours", "interval_days", "cron"];

/**
 * The body of a save of `form`, opened as `opened` on the task `read` (null for a new task): what
 * the user changed from the form, over every field of the task as it was read, the ones the form
 * does not show included; only the fields the backend keeps itself are left out.
 */
export function savedTaskBody(read: ScheduledTask | null, opened: TaskForm, form: TaskForm): Record<string, unknown> {
  const body = taskBody(form);
  if (!read) return body;
  const changed = (...fields: Array<keyof TaskForm>) => fields.some((field) => form[field] !== opened[field]);
  const saved: Record<string, unknown> = Object.fromEntries(Object.entries(read).filter(([field]) => !SERVER_FIELDS.includes(field)));
  const take = (...fields: string[]) => fields.forEach((field) => (saved[field] = body[field]));
  if (changed("name")) take("name");
  if (changed("task_type")) take("task_type");
  if (changed(...SCHEDULE_FIELDS)) {
    const kept = Object.fromEntries(Object.entries(read.trigger_config ?? {}).filter(([key]) => !FORM_TRIGGER_KEYS.includes(key)));
    saved.trigger_type = body.trigger_type;
    saved.trigger_config = { ...kept, ...(body.trigger_config as Record<string, unknown>) };
  }
  if (changed("task_type", "reminder_message")) take("reminder_message");
  if (changed("task_type", "prompt")) take("prompt");
  if (changed("channel_id", "chat_id")) take("channel_id", "chat_id");
  if (changed("enabled")) take("enabled");
  return saved;
}
