// View tab "看板": the organisation's operations board, polled every 8 s, in its own dark palette.
import { useCallback, useEffect, useRef, useState } from "react";
import { ReadFailure } from "../../ui/ReadState";
import { usePolling, useRead } from "../../ui/useRead";
import { OrgAvatar } from "./OrgAvatar";
import { orgApi } from "./orgApi";
import { clockTime, healthLabel, healthPercent, idleAgo, uptimeText } from "./liveModel";
import { nodeStatusLabel, statusColor } from "./orgModel";

const POLL_MS = 8000;
const STATUS_BARS: [string, string, string][] = [
  ["idle", "空闲", "#22c55e"],
  ["busy", "忙碌", "#3b82f6"],
  ["error", "异常", "#ef4444"],
  ["frozen", "冻结", "#94a3b8"],
  ["waiting", "等待", "#f59e0b"],
];
const TASK_BADGES: Record<string, string> = {
  accepted: "✓ 验收",
  delivered: "↑ 交付",
  rejected: "✗ 打回",
  timeout: "⏱ 超时",
};
const BOARD_TYPES: Record<string, string> = { decision: "决策", progress: "进度", fact: "事实" };

/** A figure that counts from its previous value to the new one in 800 ms, easing out. */
function CountUp({ value }: { value: number }) {
  const [shown, setShown] = useState(value);
  const from = useRef(value);
  useEffect(() => {
    const start = performance.now();
    const begin = from.current;
    let frame = 0;
    const step = (now: number) => {
      const t = Math.min((now - start) / 800, 1);
      const eased = 1 - (1 - t) ** 3;
      setShown(Math.round(begin + (value - begin) * eased));
      if (t < 1) frame = requestAnimationFrame(step);
      else from.current = value;
    };
    frame = requestAnimationFrame(step);
    return () => {
      cancelAnimationFrame(frame);
      from.current = value;
    };
  }, [value]);
  return <>{shown}</>;
}

const cut = (value: string | undefined, n: number) => (value === undefined ? "?" : value.slice(0, n));

interface Props {
  apiBaseUrl: string;
  orgId: string;
  orgName: string;
  /** Switches to the canvas and selects the node when it is there. */
  onOpenNode: (id: string) => void;
}

export function OrgStatsBoard({ apiBaseUrl, orgId, orgName, onOpenNode }: Props) {
  const read = useRead(
    useCallback((signal: AbortSignal) => orgApi(apiBaseUrl).stats(orgId, signal), [apiBaseUrl, orgId]),
    "OrgStats",
  );
  usePolling(read, POLL_MS);
  const stats = read.data;
  const [clock, setClock] = useState("");
  useEffect(() => {
    if (stats) setClock(clockTime(Date.now(), true));
  }, [stats]);

  if (!stats) {
    return (
      <div className="org-stats-board org-board-empty">
        {read.failed ? <ReadFailure read={read} title="无法加载" /> : <><span className="org-spinner" /> 正在连接组织...</>}
      </div>
    );
  }
  const count = stats.node_count ?? 0;
  const byStatus = stats.node_stats ?? {};
  const health = healthLabel(stats.health);
  const percent = healthPercent(stats);
  const departments = Object.entries(stats.department_workload ?? {}).sort((a, b) => b[1].total - a[1].total);
  const anomalies = stats.anomalies ?? [];
  const figures: [string, number, string?][] = [
    ["节点总数", count],
    ["活跃节点", byStatus.busy ?? 0, `/ ${count}`],
    ["已完成任务", stats.total_tasks_completed ?? 0],
    ["消息总量", stats.total_messages_exchanged ?? 0],
    ["待处理", stats.pending_messages ?? 0],
    ["待审批", stats.pending_approvals ?? 0],
  ];
  return (
    <div className="org-stats-board" data-testid="stats-board">
      <ReadFailure read={read} />
      <header className="org-row">
        <div>
          <h3>{orgName || stats.name || "组织"}</h3>
          <small>实时运营监控中心</small>
        </div>
        <span className="org-topbar-spacer" />
        <span className="org-ring" style={{ borderColor: health.color }} data-testid="health">
          {percent}%
        </span>
        <span style={{ color: health.color }}>{health.label}</span>
        <span>运行 {uptimeText(stats.uptime_s)}</span>
        <span>{clock}</span>
      </header>
      <div className="org-stats-figures">
        {figures.map(([label, value, suffix]) => (
          <div
            key={label}
            className="org-stat"
            style={{ color: value > 0 && label === "待处理" ? "#ef4444" : value > 0 && label === "待审批" ? "#f97316" : undefined }}
          >
            <b>
              <CountUp value={value} />
            </b>
            {suffix && <small> {suffix}</small>}
            <span>{label}</span>
          </div>
        ))}
      </div>
      <div className="org-stats-grid">
        <section>
          <h4>节点状态分布</h4>
          {STATUS_BARS.map(([key, label, color]) => (
            <div key={key} className="org-stat-bar">
              <span>{label}</span>
              <i style={{ width: `${count ? ((byStatus[key] ?? 0) / count) * 100 : 0}%`, background: color }} />
              <small>{byStatus[key] ?? 0}</small>
            </div>
          ))}
        </section>
        <section>
          <h4>部门工作量</h4>
          {departments.length === 0 && <p className="org-muted">暂无数据</p>}
          {departments.map(([name, load]) => {
            const share = count ? Math.round((load.total / count) * 100) : 0;
            const busy = load.total ? Math.round((load.busy / load.total) * 100) : 0;
            return (
              <div key={name} className="org-stat-bar">
                <span>{name}</span>
                <i style={{ width: `${share}%`, background: "#334155" }}>
                  <i style={{ width: `${busy}%`, background: "#3b82f6" }} />
                </i>
                <small>
                  {share}%{load.busy > 0 && ` ${load.busy} 忙`}
                </small>
              </div>
            );
          })}
        </section>
        <section>
          <h4>实时任务流</h4>
          {(stats.recent_tasks ?? []).length === 0 && <p className="org-muted">暂无任务</p>}
          {(stats.recent_tasks ?? []).map((task, index) => (
            <div key={index} className="org-stat-line">
              <small>{clockTime(task.t, true)}</small> {cut(task.from, 12)} → {cut(task.to, 12)} {task.task ?? ""}{" "}
              <span className="org-chip">{TASK_BADGES[task.status ?? ""] ?? "● 进行"}</span>
            </div>
          ))}
        </section>
        <section>
          <h4 style={{ color: "#ef4444" }}>异常告警{anomalies.length > 0 && ` (${anomalies.length})`}</h4>
          {anomalies.length === 0 && <p style={{ color: "#22c55e" }}>✓ 一切正常</p>}
          {anomalies.map((anomaly, index) => (
            <div key={index} className="org-stat-line">
              {anomaly.type === "error" ? (
                <span style={{ color: "#ef4444" }}>✕</span>
              ) : (
                <span style={{ color: anomaly.type === "stuck" ? "#f59e0b" : "#3b82f6" }}>▲</span>
              )}{" "}
              {anomaly.role_title || anomaly.node_id} {String(anomaly.message ?? "")}
            </div>
          ))}
        </section>
        <section>
          <h4>黑板记录</h4>
          {(stats.recent_blackboard ?? []).length === 0 && <p className="org-muted">暂无记录</p>}
          {(stats.recent_blackboard ?? []).map((entry, index) => (
            <div key={index} className="org-stat-line">
              <span className="org-chip">{BOARD_TYPES[entry.memory_type ?? ""] ?? entry.memory_type}</span>{" "}
              {entry.source_node ?? ""} {entry.content ?? ""}
            </div>
          ))}
        </section>
      </div>
      <section>
        <h4>节点矩阵</h4>
        <div className="org-matrix">
          {(stats.per_node ?? [])
            .filter((entry) => !entry.is_clone)
            .map((entry) => {
              const status = entry.status ?? "";
              const known = ["idle", "busy", "waiting", "error", "offline", "frozen"].includes(status);
              return (
                <button key={entry.id} type="button" className="org-matrix-card" onClick={() => onOpenNode(entry.id)}>
                  <OrgAvatar avatar={entry.avatar ?? null} size={28} statusColor={known ? statusColor(status) : "#64748b"} />
                  <b>{entry.role_title || entry.id}</b>
                  <small>{entry.department ?? ""}</small>
                  <span style={{ color: known ? statusColor(status) : "#64748b" }}>{nodeStatusLabel(status)}</span>
                  <small>{entry.current_task || idleAgo(entry.idle_seconds)}</small>
                </button>
              );
            })}
        </div>
      </section>
    </div>
  );
}
