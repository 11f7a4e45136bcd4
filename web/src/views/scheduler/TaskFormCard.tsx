// The card that creates or edits a task: name, kind, schedule, message, target, enabled.
import { Loader2 } from "lucide-react";
import { useTranslation } from "react-i18next";
import type { Read } from "../../ui/useRead";
import { TargetChoice } from "./TargetChoice";
import { weekdayNames, type IntervalUnit, type NotifyTarget, type ScheduleMode, type TaskForm } from "./schedulerModel";

const MODES: Array<[ScheduleMode, string]> = [
  ["once", "scheduler.triggerOnce"],
  ["daily", "scheduler.triggerDaily"],
  ["weekly", "scheduler.triggerWeekly"],
  ["monthly", "scheduler.triggerMonthly"],
  ["interval", "scheduler.triggerInterval"],
  ["custom", "scheduler.triggerCron"],
];
const UNITS: IntervalUnit[] = ["seconds", "minutes", "hours", "days"];
const range = (from: number, to: number, step = 1) => Array.from({ length: Math.floor((to - from) / step) + 1 }, (_, i) => from + i * step);
const pad = (value: number | string) => String(value).padStart(2, "0");

/** A choice of numbers; with `blank`, the "--" choice hands on "" (not 0). */
function Picker(props: { label: string; value: string | number; values: number[]; onChange: (value: string) => void; blank?: boolean }) {
  return (
    <select className="vk-input" aria-label={props.label} value={props.value} onChange={(e) => props.onChange(e.target.value)}>
      {props.blank && <option value="">--</option>}
      {props.values.map((value) => (
        <option key={value} value={value}>
          {pad(value)}
        </option>
      ))}
    </select>
  );
}

type RunAtParts = { year: string; month: string; day: string; hour: string; minute: string };

function splitRunAt(runAt: string): RunAtParts {
  const match = /^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2}))?/.exec(runAt);
  if (!match) return { year: "", month: "", day: "", hour: "", minute: "" };
  const number = (text: string | undefined) => (text === undefined ? "" : String(Number(text)));
  return { year: match[1], month: number(match[2]), day: number(match[3]), hour: number(match[4]), minute: number(match[5]) };
}

function joinRunAt(parts: RunAtParts): string {
  const now = new Date();
  const year = parts.year || String(now.getFullYear());
  const month = parts.month || String(now.getMonth() + 1);
  const day = parts.day || String(now.getDate());
  const hour = parts.hour || String(now.getHours());
  const minute = parts.minute || "0";
  return `${year}-${pad(month)}-${pad(day)}T${pad(hour)}:${pad(minute)}`;
}

function OncePickers({ runAt, onChange }: { runAt: string; onChange: (runAt: string) => void }) {
  const { t } = useTranslation();
  const parts = splitRunAt(runAt);
  const thisYear = new Date().getFullYear();
  // "--" leaves the part missing: joinRunAt then takes it from today.
  const set = (key: keyof RunAtParts) => (value: string) => onChange(joinRunAt({ ...parts, [key]: value }));
  return (
    <div className="flex flex-wrap items-center gap-1" data-testid="once-pickers">
      <Picker label={t("scheduler.unitYear")} blank value={parts.year} values={range(thisYear, thisYear + 5)} onChange={set("year")} />
      {t("scheduler.unitYear")}
      <Picker label={t("scheduler.unitMonth")} blank value={parts.month} values={range(1, 12)} onChange={set("month")} />
      {t("scheduler.unitMonth")}
      <Picker label={t("scheduler.unitDay")} blank value={parts.day} values={range(1, 31)} onChange={set("day")} />
      {t("scheduler.unitDay")}
      <Picker label="hour" blank value={parts.hour} values={range(0, 23)} onChange={set("hour")} />:
      <Picker label="minute" blank value={parts.minute} values={range(0, 55, 5)} onChange={set("minute")} />
    </div>
  );
}

function TimePickers({ form, update }: { form: TaskForm; update: (change: Partial<TaskForm>) => void }) {
  const { t } = useTranslation();
  return (
    // Two pickers, each with its own name: a label here would hand a click on its text to the hour.
    <div className="flex items-center gap-1">
      {t("scheduler.timeAt")}
      <Picker label="hour" value={form.timeHour} values={range(0, 23)} onChange={(hour) => update({ timeHour: Number(hour) })} />:
      <Picker label="minute" value={form.timeMinute} values={range(0, 55, 5)} onChange={(minute) => update({ timeMinute: Number(minute) })} />
    </div>
  );
}

export function TaskFormCard(props: {
  form: TaskForm;
  editing: boolean;
  saving: boolean;
  /** The task list's latest read went well: a form filled from an older read is not saved. */
  savable: boolean;
  targets: Read<NotifyTarget[]>;
  onChange: (form: TaskForm) => void;
  onCancel: () => void;
  onSubmit: () => void;
}) {
  const { t } = useTranslation();
  const { form } = props;
  const update = (change: Partial<TaskForm>) => props.onChange({ ...form, ...change });
  const reminder = form.task_type === "reminder";
  return (
    <form
      className="card sched-form"
      onSubmit={(event) => {
        event.preventDefault();
        props.onSubmit();
      }}
    >
      <h3 className="font-semibold">{t(props.editing ? "scheduler.editTask" : "scheduler.addTask")}</h3>
      <label className="sched-field">
        <span>{t("scheduler.name")}</span>
        <input className="vk-input" value={form.name} placeholder={t("scheduler.namePlaceholder")} onChange={(e) => update({ name: e.target.value })} />
      </label>
      <label className="sched-field">
        <span>{t("scheduler.taskType")}</span>
        <select className="vk-input" value={form.task_type} onChange={(e) => update({ task_type: e.target.value as TaskForm["task_type"] })}>
          <option value="reminder">{t("scheduler.typeReminder")}</option>
          <option value="task">{t("scheduler.typeTask")}</option>
        </select>
      </label>
      <label className="sched-field">
        <span>{t("scheduler.triggerType")}</span>
        <select className="vk-input" value={form.scheduleMode} onChange={(e) => update({ scheduleMode: e.target.value as ScheduleMode })}>
          {MODES.map(([mode, key]) => (
            <option key={mode} value={mode}>
              {t(key)}
            </option>
          ))}
        </select>
      </label>
      <div className="sched-field">
        {form.scheduleMode === "once" && <OncePickers runAt={form.runAt} onChange={(runAt) => update({ runAt })} />}
        {form.scheduleMode === "interval" && (
          <div className="flex items-center gap-2">
            <input
              type="number"
              min={1}
              className="vk-input w-24"
              aria-label={t("scheduler.intervalValue")}
              value={form.intervalValue}
              onChange={(e) => {
                const value = Number.parseInt(e.target.value, 10);
                update({ intervalValue: Number.isNaN(value) ? 1 : value });
              }}
            />
            <select className="vk-input" aria-label="unit" value={form.intervalUnit} onChange={(e) => update({ intervalUnit: e.target.value as IntervalUnit })}>
              {UNITS.map((unit) => (
                <option key={unit} value={unit}>
                  {t(`scheduler.interval${unit[0].toUpperCase()}${unit.slice(1)}`)}
                </option>
              ))}
            </select>
          </div>
        )}
        {form.scheduleMode === "daily" && <TimePickers form={form} update={update} />}
        {form.scheduleMode === "weekly" && (
          <>
            <span>{t("scheduler.weekday")}</span>
            <div className="flex gap-1">
              {weekdayNames(t).map((name, day) => (
                <button key={day} type="button" className="vk-chip" aria-pressed={form.weekday === day} onClick={() => update({ weekday: day })}>
                  {name}
                </button>
              ))}
            </div>
            <TimePickers form={form} update={update} />
          </>
        )}
        {form.scheduleMode === "monthly" && (
          <>
            <label className="flex items-center gap-1">
              {t("scheduler.dayOfMonth")}
              <Picker label={t("scheduler.dayOfMonth")} value={form.dayOfMonth} values={range(1, 31)} onChange={(day) => update({ dayOfMonth: Number(day) })} />
            </label>
            <TimePickers form={form} update={update} />
          </>
        )}
        {form.scheduleMode === "custom" && (
          <>
            <input className="vk-input font-mono" aria-label={t("scheduler.cronExpression")} placeholder="0 9 * * *" value={form.cronExpr} onChange={(e) => update({ cronExpr: e.target.value })} />
            <p className="sched-hint">{t("scheduler.cronHint")}</p>
          </>
        )}
      </div>
      <label className="sched-field">
        <span>{t(reminder ? "scheduler.reminderMessage" : "scheduler.prompt")}</span>
        <textarea
          className="vk-input"
          rows={3}
          placeholder={t(reminder ? "scheduler.reminderPlaceholder" : "scheduler.promptPlaceholder")}
          value={reminder ? form.reminder_message : form.prompt}
          onChange={(e) => update(reminder ? { reminder_message: e.target.value } : { prompt: e.target.value })}
        />
      </label>
      <div className="sched-field">
        <span title={t("scheduler.channelTooltip")}>{t("scheduler.channel")}</span>
        <TargetChoice targets={props.targets} channelId={form.channel_id} chatId={form.chat_id} onChange={(channel_id, chat_id) => update({ channel_id, chat_id })} />
      </div>
      <label className="flex items-center gap-2">
        <input type="checkbox" checked={form.enabled} onChange={(e) => update({ enabled: e.target.checked })} />
        {t("scheduler.enabled")}
      </label>
      <div className="flex justify-end gap-2">
        <button type="button" className="btn-secondary" onClick={props.onCancel}>
          {t("scheduler.cancel")}
        </button>
        <button type="submit" className="btn-primary" disabled={props.saving || !props.savable}>
          {props.saving && <Loader2 size={14} className="animate-spin" />}
          {t(props.editing ? "scheduler.save" : "scheduler.addTask")}
        </button>
      </div>
    </form>
  );
}
