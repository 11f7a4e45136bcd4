// Rules of the scheduled-backup fields.

export const DAILY_CRON = "0 2 * * *";
export const WEEKLY_CRON = "0 2 * * 0";
export type ScheduleChoice = "daily" | "weekly" | "custom";

export function scheduleChoice(cron: string): ScheduleChoice {
  if (cron === DAILY_CRON) return "daily";
  if (cron === WEEKLY_CRON) return "weekly";
  return "custom";
}

/** The value a typed keep count stores: at least 1, and "5" for text that is empty, 0 or no integer. */
export function maxBackupsValue(typed: string): string {
  const text = typed.trim();
  if (!/^[+-]?\d+$/.test(text)) return "5";
  const n = Number.parseInt(text, 10);
  if (n === 0) return "5";
  return String(Math.max(1, n));
}
