// Side panel "任务详情": ancestry, status, progress, people, plan, subtasks and the timeline.
import { useCallback, useState } from "react";
import { useTranslation } from "react-i18next";
import { ReadFailed, ReadFailure } from "../../ui/ReadState";
import { useRead } from "../../ui/useRead";
import type { ProjectApi } from "./projectApi";
import { timeMs, type NodeRef } from "./projectModel";
import { PlanSteps, ProgressBar, StatusBadge } from "./TaskParts";

function localTime(value: string | number | null | undefined): string {
  const ms = timeMs(value);
  return ms === null ? "" : new Date(ms).toLocaleString();
}

interface Props {
  taskId: string;
  api: ProjectApi;
  nodes: NodeRef[];
  onOpen: (taskId: string) => void;
  onClose: () => void;
}

export function OrgTaskDetail({ taskId, api, nodes, onOpen, onClose }: Props) {
  const { t } = useTranslation();
  const read = useRead(
    useCallback(() => api.task(taskId), [api, taskId]),
    "OrgTaskDetail",
  );
  const [subtasksOpen, setSubtasksOpen] = useState(true);
  const titleOf = (id: string | null | undefined) => nodes.find((node) => node.id === id)?.role_title;

  const state = read.data;
  let body;
  if (!state && read.failed) body = <ReadFailure read={read} title="无法加载任务详情" />;
  else if (!state) body = <p className="org-muted">加载中...</p>;
  else {
    const { task, timeline } = state;
    const pct = task.progress_pct ?? 0;
    const subtasks = task.subtasks ?? [];
    body = (
      <div className="org-tab">
        {(task.ancestors ?? []).length > 0 && (
          <nav className="org-muted">
            {task.ancestors!.map((ancestor, index) => (
              <span key={ancestor.id}>
                {index > 0 && " / "}
                <button type="button" className="org-link" onClick={() => onOpen(ancestor.id)}>
                  {ancestor.title}
                </button>
              </span>
            ))}
          </nav>
        )}
        <div className="org-row">
          <small>#{task.id}</small>
          <StatusBadge status={task.status} />
        </div>
        <h4>{task.title}</h4>
        {task.description && <p>{task.description}</p>}
        <div>
          进度 {pct}% <ProgressBar pct={pct} />
        </div>
        {titleOf(task.assignee_node_id) && <p>执行人: {titleOf(task.assignee_node_id)}</p>}
        {titleOf(task.delegated_by) && <p>委派者: {titleOf(task.delegated_by)}</p>}
        {task.created_at !== undefined && <p>创建时间: {localTime(task.created_at)}</p>}
        {(task.plan_steps ?? []).length > 0 && (
          <section>
            <b>计划步骤</b>
            <PlanSteps steps={task.plan_steps!} />
          </section>
        )}
        {subtasks.length > 0 && (
          <section>
            <button type="button" className="org-card-head" onClick={() => setSubtasksOpen(!subtasksOpen)}>
              {subtasksOpen ? "▼" : "▶"} 子任务 ({subtasks.length})
            </button>
            {subtasksOpen &&
              subtasks.map((sub) => (
                <div key={sub.id} className="org-row">
                  <span>{sub.title}</span>
                  <StatusBadge status={sub.status} />
                  <span>{sub.progress_pct ?? 0}%</span>
                  {(sub.progress_pct ?? 0) > 0 && (sub.progress_pct ?? 0) < 100 && <ProgressBar pct={sub.progress_pct!} />}
                </div>
              ))}
          </section>
        )}
        <section>
          <b>执行时间线</b>
          {/* a timeline that could not be read is no empty one */}
          {timeline.error !== null ? (
            <ReadFailed error={timeline.error} busy={read.loading} onRetry={() => void read.reload()} />
          ) : (
            timeline.entries.length === 0 && <p className="org-muted">{t("orgEditor.noEvents")}</p>
          )}
          {timeline.entries.map((entry, index) => (
            <div key={index} className="org-timeline-entry">
              <span>{entry.event || "event"}</span> <small>{localTime(entry.ts)}</small>
              {entry.actor && <small> by {entry.actor}</small>}
              {entry.detail && <p>{entry.detail}</p>}
            </div>
          ))}
        </section>
      </div>
    );
  }
  return (
    <div className="org-detail-backdrop" onClick={onClose}>
      <aside className="org-panel org-task-detail" aria-label="任务详情" onClick={(event) => event.stopPropagation()}>
        <header className="org-panel-head">
          <h3>任务详情</h3>
          <button type="button" aria-label="关闭" onClick={onClose}>
            ×
          </button>
        </header>
        {body}
      </aside>
    </div>
  );
}
