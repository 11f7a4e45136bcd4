// View tab "项目": projects of the organisation with their tasks as a Gantt chart or a Kanban board.
import { useMemo, useState } from "react";
import { errorText, logger } from "../../platform";
import { toastRequestFailure } from "../../ui/actionError";
import { ReadFailure } from "../../ui/ReadState";
import { useRead } from "../../ui/useRead";
import { OrgAvatar } from "./OrgAvatar";
import { OrgTaskDetail } from "./OrgTaskDetail";
import { NewProjectDialog, NewTaskDialog } from "./ProjectDialogs";
import { projectApi } from "./projectApi";
import {
  TASK_STATUSES,
  ganttBar,
  ganttRange,
  projectFigures,
  projectTypeLabel,
  sortTasks,
  taskStatus,
  type NodeRef,
  type OrgProject,
  type OrgTask,
} from "./projectModel";
import { ProgressBar, StatusBadge } from "./TaskParts";
import { i18n } from "../../i18n";

interface Props {
  apiBaseUrl: string;
  orgId: string;
  nodes: NodeRef[];
}

export function OrgProjectBoard({ apiBaseUrl, orgId, nodes }: Props) {
  const api = useMemo(() => projectApi(apiBaseUrl, orgId), [apiBaseUrl, orgId]);
  const read = useRead<OrgProject[]>(api.list, "OrgProjects");
  const projects = read.data;
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [display, setDisplay] = useState<"gantt" | "kanban">("gantt");
  const [dialog, setDialog] = useState<"project" | "task" | null>(null);
  const [dispatching, setDispatching] = useState<string | null>(null);
  const [detailId, setDetailId] = useState<string | null>(null);

  const reload = () => read.reload({ quiet: true });

  const change = async (action: () => Promise<unknown>): Promise<boolean> => {
    try {
      await action();
      return true;
    } catch (error) {
      logger.error("OrgProjects", `change failed: ${errorText(error)}`);
      // the board read again shows what the backend holds
      toastRequestFailure(i18n.t("orgEditor.actionFailed"), error);
      return false;
    } finally {
      await reload();
    }
  };

  if (projects === undefined) {
    return read.failed ? (
      <div className="org-board">
        <ReadFailure read={read} />
      </div>
    ) : (
      <p className="org-board-empty">加载中...</p>
    );
  }
  const project = projects.find((entry) => entry.id === selectedId) ?? projects[0] ?? null;
  const tasks = project?.tasks ?? [];
  const figures = projectFigures(tasks);
  const nodeOf = (id: string | null | undefined) => nodes.find((node) => node.id === id);
  const setStatus = (task: OrgTask, status: string) => void change(() => api.setStatus(project!.id, task.id, status));
  const dispatch = async (task: OrgTask) => {
    setDispatching(task.id);
    await change(() => api.dispatch(project!.id, task.id));
    setDispatching(null);
  };
  const assignee = (task: OrgTask) => {
    const node = nodeOf(task.assignee_node_id);
    return (
      <span className="org-row">
        <OrgAvatar avatar={node?.avatar ?? null} size={18} />
        {node?.role_title || task.assignee_node_id || "未分配"}
      </span>
    );
  };

  const dispatchButton = (task: OrgTask) => (
    <button type="button" disabled={dispatching === task.id} onClick={() => void dispatch(task)}>
      {dispatching === task.id ? "…" : "派发"}
    </button>
  );

  const ganttActions = (task: OrgTask) => {
    switch (task.status) {
      case "todo":
        return dispatchButton(task);
      case "in_progress":
        return <span className="org-muted">⏳ 执行中（节点自动交付）</span>;
      case "delivered":
        return (
          <>
            <button type="button" onClick={() => setStatus(task, "accepted")}>
              ✓ 验收
            </button>
            <button type="button" onClick={() => setStatus(task, "rejected")}>
              ✗ 打回
            </button>
          </>
        );
      case "rejected":
      case "blocked":
        return (
          <button type="button" onClick={() => setStatus(task, "in_progress")}>
            重新派发
          </button>
        );
      default:
        return null;
    }
  };

  const now = Date.now();
  const range = ganttRange(tasks, now);

  const gantt = (
    <div className="org-gantt">
      <div className="org-gantt-row org-gantt-head">
        <span>任务</span>
        <span>状态</span>
        <span className="org-gantt-track">
          {range.ticks.map((tick) => (
            <i key={tick.at} style={{ left: `${tick.at * 100}%` }}>
              {tick.label}
            </i>
          ))}
        </span>
        <span>操作</span>
      </div>
      {tasks.length === 0 && <p className="org-muted">暂无任务，点击「+ 新任务」开始</p>}
      {sortTasks(tasks).map((task) => {
        const bar = ganttBar(task, range, now);
        const pct = task.progress_pct ?? 0;
        const color = taskStatus(task.status).color;
        return (
          <div key={task.id} className="org-gantt-row" data-testid={`task-${task.id}`}>
            <span>
              <button type="button" className="org-link" onClick={() => setDetailId(task.id)}>
                {task.title}
              </button>
              <small>
                {assignee(task)} #{task.id.slice(0, 8)}
              </small>
              {task.description && <small>{task.description}</small>}
            </span>
            <span>
              <StatusBadge status={task.status} />
              {pct > 0 && <small> {pct}%</small>}
            </span>
            <span className="org-gantt-track">
              <b
                className="org-gantt-bar"
                data-testid={`bar-${task.id}`}
                style={{ left: `${bar.left * 100}%`, width: `${bar.width * 100}%`, background: `${color}55` }}
              >
                <i style={{ width: `${Math.min(pct, 100)}%`, background: color }} />
              </b>
            </span>
            <span className="org-row">{ganttActions(task)}</span>
          </div>
        );
      })}
    </div>
  );

  const kanbanActions = (task: OrgTask) => {
    switch (task.status) {
      case "todo":
        return (
          <>
            {dispatchButton(task)}
            <button type="button" aria-label="开始" onClick={() => setStatus(task, "in_progress")}>
              ▶
            </button>
          </>
        );
      case "in_progress":
        return <span className="org-muted">⏳ 自动交付</span>;
      case "delivered":
        return (
          <>
            <button type="button" aria-label="验收" onClick={() => setStatus(task, "accepted")}>
              ✓
            </button>
            <button type="button" aria-label="打回" onClick={() => setStatus(task, "rejected")}>
              ✗
            </button>
          </>
        );
      case "rejected":
      case "blocked":
        return (
          <button type="button" aria-label="重新派发" onClick={() => setStatus(task, "in_progress")}>
            ↻
          </button>
        );
      default:
        return null;
    }
  };

  const kanban = (
    <div className="org-kanban">
      {TASK_STATUSES.map((status) => {
        const column = tasks.filter((task) => task.status === status.key);
        return (
          <section key={status.key} className="org-kanban-col" aria-label={status.label}>
            <header>
              <i style={{ background: status.color }} /> {status.label} {column.length}
            </header>
            {column.map((task) => (
              <div key={task.id} className="org-kanban-card">
                <button type="button" className="org-link" onClick={() => setDetailId(task.id)}>
                  {task.title}
                </button>
                {assignee(task)}
                <div className="org-row">{kanbanActions(task)}</div>
                {(task.progress_pct ?? 0) > 0 && (task.progress_pct ?? 0) < 100 && <ProgressBar pct={task.progress_pct!} />}
              </div>
            ))}
          </section>
        );
      })}
    </div>
  );

  return (
    <div className="org-board">
      <ReadFailure read={read} />
      <div className="org-row org-wrap">
        {projects.map((entry) => (
          <button
            key={entry.id}
            type="button"
            aria-pressed={entry.id === project?.id}
            onClick={() => setSelectedId(entry.id)}
          >
            {entry.name} <small>{projectTypeLabel(entry.project_type)}</small>
          </button>
        ))}
        <button type="button" className="org-dashed" onClick={() => setDialog("project")}>
          + 新项目
        </button>
        {project && (
          <>
            <span className="org-topbar-spacer" />
            <button type="button" aria-pressed={display === "gantt"} onClick={() => setDisplay("gantt")}>
              甘特图
            </button>
            <button type="button" aria-pressed={display === "kanban"} onClick={() => setDisplay("kanban")}>
              看板
            </button>
          </>
        )}
      </div>
      {!project ? (
        <div className="org-board-empty">
          <p>暂无项目</p>
          <button type="button" onClick={() => setDialog("project")}>
            创建第一个项目
          </button>
        </div>
      ) : (
        <>
          <div className="org-row org-wrap org-figures">
            {tasks.length > 0 && (
              <>
                <span>总任务 {figures.all}</span>
                <span>进行中 {figures.inProgress}</span>
                <span>已完成 {figures.accepted}</span>
                {figures.troubled > 0 && <span className="org-danger">异常 {figures.troubled}</span>}
                <span className="org-stack-bar">
                  <i style={{ width: `${(figures.accepted / figures.all) * 100}%`, background: "#22c55e" }} />
                  <i style={{ width: `${(figures.delivered / figures.all) * 100}%`, background: "#8b5cf6" }} />
                  <i style={{ width: `${(figures.inProgress / figures.all) * 100}%`, background: "#3b82f6" }} />
                </span>
                <span>{figures.percent}%</span>
              </>
            )}
            <button type="button" onClick={() => setDialog("task")}>
              + 新任务
            </button>
          </div>
          {display === "gantt" ? gantt : kanban}
        </>
      )}
      {dialog === "project" && (
        <NewProjectDialog
          onCreate={(name, description, type) => change(() => api.createProject(name, description, type))}
          onClose={() => setDialog(null)}
        />
      )}
      {dialog === "task" && project && (
        <NewTaskDialog
          nodes={nodes}
          onCreate={(title, description, node) => change(() => api.createTask(project.id, title, description, node))}
          onClose={() => setDialog(null)}
        />
      )}
      {detailId && (
        <OrgTaskDetail taskId={detailId} api={api} nodes={nodes} onOpen={setDetailId} onClose={() => setDetailId(null)} />
      )}
    </div>
  );
}
