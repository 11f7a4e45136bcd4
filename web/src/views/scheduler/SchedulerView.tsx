// The scheduler view: the backend's reminders and agent tasks, their triggers and notification targets.
import { CalendarClock, Loader2, Plus, RefreshCw } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { ViewProps } from "../../services/AppServices";
import { IS_WEB, onWsEvent, toastError, toastSuccess } from "../../platform";
import { toastRequestFailure } from "../../ui/actionError";
import { canSave } from "../../ui/ReadEditor";
import { readCount, ReadState } from "../../ui/ReadState";
import { ServiceOffline } from "../../ui/ServiceOffline";
import { usePolling, useRead } from "../../ui/useRead";
import { useSaveOnLeave } from "../../ui/useSaveOnLeave";
import * as api from "./schedulerApi";
import {
  EMPTY_FORM,
  inTab,
  matchesSearch,
  savedTaskBody,
  triggerToForm,
  validateForm,
  type ScheduledTask,
  type TaskForm,
  type TaskTab,
} from "./schedulerModel";
import { TaskCard } from "./TaskCard";
import { TaskFormCard } from "./TaskFormCard";
import "../../ui/viewKit.css";
import "./scheduler.css";
import { placeScoped } from "../../services/placeScoped";

const POLL_MS = IS_WEB ? 60_000 : 10_000;
const TABS: Array<[TaskTab, string]> = [
  ["active", "scheduler.tabActive"],
  ["completed", "scheduler.tabCompleted"],
  ["all", "scheduler.tabAll"],
];

function SchedulerView({ serviceRunning, apiBaseUrl, askConfirm }: ViewProps) {
  const { t } = useTranslation();
  const base = apiBaseUrl;
  // both lists load whenever the service comes up
  const taskRead = useRead(
    useMemo(() => (serviceRunning ? (signal: AbortSignal) => api.loadTasks(base, signal) : null), [serviceRunning, base]),
    "Scheduler",
  );
  const targets = useRead(
    useMemo(() => (serviceRunning ? () => api.loadTargets(base) : null), [serviceRunning, base]),
    "Scheduler",
  );
  const tasks = taskRead.data ?? [];
  const loading = taskRead.loading;
  const [saving, setSaving] = useState(false);
  const [formOpen, setFormOpen] = useState(false);
  const [editingId, setEditingId] = useState<string | null>(null);
  const [form, setForm] = useState<TaskForm>(EMPTY_FORM);
  // the form as it was opened, and the task as read then: what differs from it was typed and not
  // yet saved, and a save sends back what the form did not change
  const opened = useRef({ form: EMPTY_FORM, task: null as ScheduledTask | null });
  const leaving = useSaveOnLeave("Scheduler", () => {
    const text = JSON.stringify(form);
    return formOpen && text !== JSON.stringify(opened.current.form) ? [{ text, notSaved: t("scheduler.leftUnsaved", { name: form.name || t("scheduler.addTask") }) }] : [];
  });
  /** Opens the form on `next` (the form of `task`, or a new one), telling first of an edit the form still held. */
  const openForm = (task: ScheduledTask | null, next: TaskForm) => {
    leaving.settle();
    opened.current = { form: next, task };
    setEditingId(task?.id ?? null);
    setForm(next);
    setFormOpen(true);
  };
  const [tab, setTab] = useState<TaskTab>("active");
  const [search, setSearch] = useState("");
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const { reload: reloadTasks } = taskRead;
  const loadTasks = useCallback((withIndicator: boolean) => reloadTasks({ quiet: !withIndicator }), [reloadTasks]);

  useEffect(() => {
    if (!serviceRunning || !IS_WEB) return;
    return onWsEvent((event) => {
      if (event.event === "scheduler:task_update") void loadTasks(false);
    });
  }, [serviceRunning, loadTasks]);
  usePolling(taskRead, POLL_MS, serviceRunning);

  if (!serviceRunning) {
    return <ServiceOffline icon={<CalendarClock size={56} />} title={t("scheduler.title")} line={t("scheduler.serviceNotRunning")} />;
  }

  const closeForm = () => {
    setFormOpen(false);
    setEditingId(null);
    setForm(EMPTY_FORM);
  };

  const submit = async () => {
    if (!canSave(taskRead)) return;
    const problem = validateForm(form);
    if (problem) {
      toastError(t(problem));
      return;
    }
    setSaving(true);
    try {
      await api.saveTask(base, editingId, savedTaskBody(opened.current.task, opened.current.form, form));
      toastSuccess(t(editingId ? "scheduler.updateSuccess" : "scheduler.createSuccess"));
      closeForm();
      void loadTasks(true);
    } catch (error) {
      // the form stays open with what was typed
      toastRequestFailure(t(editingId ? "scheduler.updateFailed" : "scheduler.createFailed"), error, t);
    } finally {
      setSaving(false);
    }
  };

  const toggle = async (task: ScheduledTask) => {
    try {
      await api.taskAction(base, task.id, "toggle");
      void loadTasks(false);
    } catch (error) {
      // the task shows the state the backend holds: it changes only with the list read again
      toastRequestFailure(t(task.enabled ? "scheduler.pauseFailed" : "scheduler.resumeFailed"), error, t);
    }
  };

  const trigger = async (task: ScheduledTask) => {
    try {
      await api.taskAction(base, task.id, "trigger");
      toastSuccess(t("scheduler.triggerSuccess"));
      setTimeout(() => mounted.current && void loadTasks(false), 2000);
    } catch (error) {
      toastRequestFailure(t("scheduler.triggerFailed"), error, t);
    }
  };

  const remove = (task: ScheduledTask) =>
    askConfirm(t("scheduler.confirmDelete", { name: task.name }), () => {
      void (async () => {
        try {
          await api.deleteTask(base, task.id);
          toastSuccess(t("scheduler.deleteSuccess"));
          void loadTasks(false);
        } catch (error) {
          toastRequestFailure(t("scheduler.deleteFailed"), error, t);
        }
      })();
    });

  const shown = tasks.filter((task) => inTab(task, tab) && matchesSearch(task, search));

  return (
    <div className="sched-view">
      <div className="flex flex-wrap items-center gap-2">
        <div className="flex gap-1" role="tablist">
          {TABS.map(([id, key]) => (
            <button key={id} type="button" role="tab" className="vk-chip" aria-selected={tab === id} onClick={() => setTab(id)}>
              {t(key)}
              {readCount(taskRead, tasks.filter((task) => inTab(task, id)).length)}
            </button>
          ))}
        </div>
        <input className="vk-input flex-1" placeholder={t("scheduler.searchPlaceholder")} value={search} onChange={(e) => setSearch(e.target.value)} />
        <button type="button" className="btn-secondary" disabled={loading} onClick={() => void loadTasks(true)}>
          <RefreshCw size={14} className={loading ? "animate-spin" : ""} />
          {t("scheduler.refresh")}
        </button>
        {/* tasks are added only beside a list that was read */}
        <button
          type="button"
          className="btn-primary"
          disabled={!canSave(taskRead)}
          onClick={() => {
            openForm(null, EMPTY_FORM);
          }}
        >
          <Plus size={14} />
          {t("scheduler.addTask")}
        </button>
      </div>
      {formOpen && (
        <TaskFormCard
          form={form}
          editing={editingId !== null}
          saving={saving}
          savable={canSave(taskRead)}
          targets={targets}
          onChange={setForm}
          onCancel={closeForm}
          onSubmit={() => void submit()}
        />
      )}
      <ReadState
        read={taskRead}
        loading={
          <div className="vk-empty">
            <Loader2 size={20} className="animate-spin" />
            {t("scheduler.loading")}
          </div>
        }
        empty={
          <div className="vk-empty">
            <CalendarClock size={40} className="opacity-40" />
            <p>{t("scheduler.noTasks")}</p>
            <p className="text-xs">{t("scheduler.noTasksHint")}</p>
          </div>
        }
      >
        {() =>
          shown.length === 0 ? (
            <div className="vk-empty">{t("scheduler.noMatchingTasks")}</div>
          ) : (
            shown.map((task) => (
              <TaskCard
                key={task.id}
                task={task}
                onToggle={() => void toggle(task)}
                onTrigger={() => void trigger(task)}
                onEdit={() => {
                  openForm(task, triggerToForm(task));
                }}
                onDelete={() => remove(task)}
              />
            ))
          )
        }
      </ReadState>
      <p className="sched-legend">
        {t("scheduler.statusScheduled")} · {t("scheduler.statusRunning")} · {t("scheduler.statusFailed")} · {t("scheduler.statusCompleted")} /{" "}
        {t("scheduler.statusDisabled")}
      </p>
    </div>
  );
}

export default placeScoped(SchedulerView);
