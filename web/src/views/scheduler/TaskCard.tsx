// One scheduled task: state, name, badges, actions and its run details.
import { CheckCircle2, Circle, Clock, Loader2, Pause, Pencil, Play, Trash2, XCircle, Zap } from "lucide-react";
import { useTranslation } from "react-i18next";
import { describeMode, describeTrigger, formatDate, targetText, type ScheduledTask } from "./schedulerModel";

const STATUS_KEYS: Record<string, string> = {
  pending: "scheduler.statusPending",
  scheduled: "scheduler.statusScheduled",
  running: "scheduler.statusRunning",
  completed: "scheduler.statusCompleted",
  failed: "scheduler.statusFailed",
  disabled: "scheduler.statusDisabled",
  cancelled: "scheduler.statusCancelled",
};

const MODE_KEYS: Record<string, string> = {
  once: "scheduler.triggerOnce",
  interval: "scheduler.triggerInterval",
  daily: "scheduler.triggerDaily",
  weekly: "scheduler.triggerWeekly",
  monthly: "scheduler.triggerMonthly",
  custom: "scheduler.triggerCron",
};

export function StatusIcon({ status }: { status: string }) {
  if (status === "running") return <Loader2 size={16} className="animate-spin text-brand" />;
  if (status === "completed") return <CheckCircle2 size={16} className="text-[var(--ok)]" />;
  if (status === "failed") return <XCircle size={16} className="text-destructive" />;
  if (status === "disabled" || status === "cancelled") return <Circle size={16} className="text-muted-foreground" />;
  return <Clock size={16} className="text-brand" />;
}

export function statusLabel(status: string, t: (key: string) => string): string {
  return STATUS_KEYS[status] ? t(STATUS_KEYS[status]) : status;
}

export function TaskCard(props: {
  task: ScheduledTask;
  onToggle: () => void;
  onTrigger: () => void;
  onEdit: () => void;
  onDelete: () => void;
}) {
  const { t } = useTranslation();
  const { task } = props;
  const body = task.task_type === "reminder" ? task.reminder_message : task.prompt;
  return (
    <div className="card sched-task" data-testid={`task-${task.id}`}>
      <div className="flex flex-wrap items-center gap-2">
        <span title={statusLabel(task.status, t)}>
          <StatusIcon status={task.status} />
        </span>
        <span className="font-semibold">{task.name}</span>
        {task.deletable === false && <span className="vk-badge">{t("scheduler.system")}</span>}
        <span className="vk-badge">{t(task.task_type === "reminder" ? "scheduler.typeReminder" : "scheduler.typeTask")}</span>
        <span className="vk-badge">{t(MODE_KEYS[describeMode(task.trigger_type, task.trigger_config ?? {})])}</span>
        <span className="ml-auto flex gap-1">
          <button type="button" className="vk-icon-btn" onClick={props.onToggle} title={t(task.enabled ? "scheduler.disable" : "scheduler.enable")}>
            {task.enabled ? <Pause size={14} /> : <Play size={14} />}
            <span className="sr-only">{t(task.enabled ? "scheduler.disable" : "scheduler.enable")}</span>
          </button>
          <button type="button" className="vk-icon-btn" onClick={props.onTrigger} title={t("scheduler.trigger")}>
            <Zap size={14} />
            <span className="sr-only">{t("scheduler.trigger")}</span>
          </button>
          <button type="button" className="vk-icon-btn" onClick={props.onEdit} title={t("scheduler.editTask")}>
            <Pencil size={14} />
            <span className="sr-only">{t("scheduler.editTask")}</span>
          </button>
          {task.deletable !== false && (
            <button type="button" className="vk-icon-btn text-destructive" onClick={props.onDelete} title={t("scheduler.delete")}>
              <Trash2 size={14} />
              <span className="sr-only">{t("scheduler.delete")}</span>
            </button>
          )}
        </span>
      </div>
      <dl className="sched-grid">
        <dt>{t("scheduler.status")}</dt>
        <dd>{statusLabel(task.status, t)}</dd>
        <dt>{t("scheduler.triggerType")}</dt>
        <dd>{describeTrigger(task, t)}</dd>
        <dt>{t("scheduler.nextRun")}</dt>
        <dd>{task.next_run ? formatDate(task.next_run) : t("scheduler.notScheduled")}</dd>
        <dt>{t("scheduler.lastRun")}</dt>
        <dd>{task.last_run ? formatDate(task.last_run) : t("scheduler.never")}</dd>
        <dt>{t("scheduler.channel")}</dt>
        <dd>{targetText(task.channel_id, task.chat_id) || t("scheduler.channelNone")}</dd>
        <dt>{t("scheduler.runCount")}</dt>
        <dd>
          {task.run_count ?? 0}
          {(task.fail_count ?? 0) > 0 && (
            <span className="ml-2 text-destructive">
              {t("scheduler.failCount")} {task.fail_count}
            </span>
          )}
        </dd>
      </dl>
      {body && <div className="sched-body">{body}</div>}
    </div>
  );
}
