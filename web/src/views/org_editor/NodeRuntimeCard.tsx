// What live mode adds to a role card: pending count, idle chip, anomaly line and the hover card.
import { nodeStatusLabel, type OrgNode } from "./orgModel";
import { clockTime, idleChip, idleText, type NodeRuntime } from "./liveModel";

function runtimeOf(node: OrgNode): NodeRuntime | null {
  return node._runtime ?? null;
}

function sinceText(value: unknown): string {
  if (typeof value === "number") return clockTime(value, true);
  const date = new Date(String(value));
  if (Number.isNaN(date.getTime())) return String(value);
  return `${date.getMonth() + 1}/${date.getDate()} ${clockTime(date.getTime())}`;
}

export function RuntimeBadges({ node }: { node: OrgNode }) {
  const runtime = runtimeOf(node);
  if (!runtime) return null;
  const idle = node.status === "idle" ? idleChip(runtime.idle_seconds) : null;
  return (
    <>
      {(runtime.pending_messages ?? 0) > 0 && <span className="org-count">{runtime.pending_messages}</span>}
      {idle && <span className="org-chip org-muted">{idle}</span>}
    </>
  );
}

export function AnomalyLine({ node }: { node: OrgNode }) {
  const anomaly = runtimeOf(node)?.anomaly;
  if (!anomaly) return null;
  return <div className="org-node-anomaly">{typeof anomaly === "string" ? anomaly : "需要关注"}</div>;
}

export function RuntimeHoverCard({ node }: { node: OrgNode }) {
  const runtime = runtimeOf(node);
  if (!runtime) return null;
  const plan = runtime.plan_progress;
  const delegated = runtime.delegated_summary;
  const tools = runtime.external_tools ?? [];
  return (
    <div className="org-hover-card" role="tooltip">
      <b>{node.role_title}</b>
      <span>
        部门: {node.department || "—"} · 层级 L{node.level ?? "?"}
      </span>
      <span>状态: {nodeStatusLabel(node.status)}</span>
      {typeof runtime.idle_seconds === "number" && <span>{idleText(runtime.idle_seconds)}</span>}
      {(runtime.pending_messages ?? 0) > 0 && <span>待处理: {runtime.pending_messages} 条消息</span>}
      {(plan?.total ?? 0) > 0 && (
        <span>
          计划进度: {plan!.completed ?? 0}/{plan!.total}
        </span>
      )}
      {(delegated?.total ?? 0) > 0 && (
        <span>
          委派: 进行中 {delegated!.in_progress ?? 0} · 已完成 {delegated!.completed ?? 0} / {delegated!.total}
        </span>
      )}
      {runtime.running_since !== undefined && runtime.running_since !== null && (
        <span>运行中: {sinceText(runtime.running_since)}</span>
      )}
      {tools.length > 0 && (
        <span>
          外部工具: {tools.slice(0, 3).join(", ")}
          {tools.length > 3 ? ` +${tools.length - 3}` : ""}
        </span>
      )}
      {runtime.recent_activity_ts !== undefined && runtime.recent_activity_ts !== null && (
        <span>最近活动: {sinceText(runtime.recent_activity_ts)}</span>
      )}
      {runtime.last_watchdog_action && <span>看门狗: {runtime.last_watchdog_action}</span>}
      {node.current_task && <span>任务: {node.current_task.slice(0, 50)}</span>}
      {!!runtime.anomaly && <span className="org-node-anomaly">{typeof runtime.anomaly === "string" ? runtime.anomaly : "异常"}</span>}
    </div>
  );
}
