// Strip over the bottom of the canvas while live: busy nodes, the latest task moves and the anomalies.
import { clockTime, type OrgStats } from "./liveModel";
import type { OrgCanvasNode } from "./orgModel";

const TASK_TYPES: Record<string, [string, string]> = {
  task_delegated: ["📤", "分配任务"],
  task_delivered: ["📦", "交付成果"],
  task_accepted: ["✅", "验收通过"],
  task_rejected: ["↩️", "打回"],
  task_timeout: ["⏰", "超时"],
};

interface Props {
  stats: OrgStats;
  nodes: OrgCanvasNode[];
  onOpenNode: (id: string) => void;
}

export function OrgLiveFeed({ stats, nodes, onOpenNode }: Props) {
  const nameOf = (id: string | undefined, title?: string) =>
    title || nodes.find((node) => node.id === id)?.data.role_title || (id ?? "").slice(0, 6);
  const busy = (stats.per_node ?? []).filter((entry) => entry.status === "busy" || entry.current_task_title);
  const tasks = (stats.recent_tasks ?? []).slice(0, 6);
  const anomalies = stats.anomalies ?? [];
  if (busy.length === 0 && tasks.length === 0 && anomalies.length === 0) return null;
  return (
    <div className="org-live-feed" data-testid="live-feed">
      {busy.map((entry) => {
        const plan = entry.plan_progress;
        const text = entry.current_task_title || entry.current_task?.slice(0, 50) || "执行中…";
        const pct = plan?.total ? Math.round(((plan.completed ?? 0) / plan.total) * 100) : null;
        return (
          <button key={entry.id} type="button" className="org-feed-line" onClick={() => onOpenNode(entry.id)}>
            <b>{nameOf(entry.id, entry.role_title)}</b> {text}
            {pct !== null && (
              <>
                <span className="org-progress">
                  <i style={{ width: `${pct}%` }} />
                </span>
                {pct}%
              </>
            )}
          </button>
        );
      })}
      {tasks.map((task, index) => {
        const [icon, label] = TASK_TYPES[task.type ?? ""] ?? ["📋", task.type ?? ""];
        const text = task.task ?? "";
        const tone = task.type === "task_accepted" ? " ok" : task.type === "task_rejected" ? " error" : "";
        return (
          <div key={index} className={`org-feed-line${tone}`}>
            <small>{clockTime(task.t)}</small> {icon} {label} {nameOf(task.from)} → {nameOf(task.to)}{" "}
            {text.length > 40 ? `${text.slice(0, 40)}…` : text}
          </div>
        );
      })}
      {anomalies.map((anomaly, index) => (
        <div key={`a${index}`} className="org-feed-line warn">
          ⚠ {nameOf(anomaly.node_id, anomaly.role_title)} {String(anomaly.message ?? "").slice(0, 50)}
        </div>
      ))}
    </div>
  );
}
