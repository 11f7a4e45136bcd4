// One role on the canvas: department strip, avatar with status, title, goal and chips.
import { createContext, useContext } from "react";
import { Handle, Position, type NodeProps } from "@xyflow/react";
import { OrgAvatar } from "./OrgAvatar";
import { AnomalyLine, RuntimeBadges, RuntimeHoverCard } from "./NodeRuntimeCard";
import { departmentColor, nodeStatusLabel, statusColor, type OrgCanvasNode } from "./orgModel";

/** Id of the selected node, read by the cards for their border. */
export const SelectedNodeContext = createContext<string | null>(null);

function shortTask(task: string): string {
  return task.length > 40 ? `${task.slice(0, 40)}...` : task;
}

export function OrgNodeCard({ id, data }: NodeProps<OrgCanvasNode>) {
  const selected = useContext(SelectedNodeContext) === id;
  const status = data.status || "idle";
  const frozen = status === "frozen" || !!data.frozen_by;
  const anomaly = !!data._runtime?.anomaly;
  const border = selected
    ? "var(--primary)"
    : anomaly
      ? "#f59e0b"
      : status === "error"
        ? "var(--danger)"
        : status === "busy"
          ? statusColor(status)
          : "var(--line)";
  const badge = data.ephemeral ? "临时" : data.is_clone ? "副本" : null;
  return (
    <div
      className={`org-node-card org-node-${status}${frozen ? " org-node-frozen" : ""}`}
      style={{ borderColor: border }}
      data-testid={`org-node-${id}`}
    >
      <Handle type="target" position={Position.Top} />
      <div
        className={anomaly ? "org-node-strip org-strip-anomaly" : "org-node-strip"}
        style={{ background: anomaly ? "#f59e0b" : departmentColor(data.department) }}
      />
      <div className="org-node-body">
        <div className="org-node-head">
          <OrgAvatar avatar={data.avatar} size={30} statusColor={statusColor(status)} glow={status === "busy"} />
          <span className="org-node-title">{data.role_title}</span>
          {badge && <span className="org-badge">{badge}</span>}
          <RuntimeBadges node={data} />
        </div>
        {data.role_goal && <div className="org-node-goal">{data.role_goal}</div>}
        {status === "busy" && data.current_task && <div className="org-node-task">{shortTask(data.current_task)}</div>}
        {frozen && <div className="org-node-task">{data.frozen_reason || "已冻结"}</div>}
        <AnomalyLine node={data} />
        <div className="org-node-chips">
          {data.department && (
            <span className="org-chip" style={{ color: departmentColor(data.department) }}>
              {data.department}
            </span>
          )}
          {status !== "idle" && (
            <span className="org-chip" style={{ color: statusColor(status) }}>
              {nodeStatusLabel(status)}
            </span>
          )}
        </div>
      </div>
      <RuntimeHoverCard node={data} />
      <Handle type="source" position={Position.Bottom} />
    </div>
  );
}
