// Node tab "任务": the node's current plan and the tasks assigned to it or delegated by it.
import { useEffect, useState } from "react";
import { z } from "zod";
import { fetchJson } from "../../api/decode";
import { listField, optNumber, optText } from "../../api/shapes";
import { orgTaskShape } from "./orgShapes";
import { taskStatus, type NodeRef, type OrgTask } from "./projectModel";
import { PlanSteps, ProgressBar } from "./TaskParts";

interface ActivePlan {
  task_id?: string;
  title?: string;
  progress_pct?: number;
  plan_steps?: OrgTask["plan_steps"];
}

const tasksShape = z.object({ assigned: listField(orgTaskShape), delegated: listField(orgTaskShape) });
const planShape = z
  .object({
    task_id: optText,
    title: optText.catch(undefined),
    progress_pct: optNumber.catch(undefined),
    plan_steps: listField(z.object({ id: optText, title: optText, description: optText, status: optText })).catch([]),
  })
  .nullable() satisfies z.ZodType<ActivePlan | null>;

interface Loaded {
  assigned: OrgTask[];
  delegated: OrgTask[];
  plan: ActivePlan | null;
}

const EMPTY: Loaded = { assigned: [], delegated: [], plan: null };

interface Props {
  apiBaseUrl: string;
  orgId: string;
  nodeId: string;
  nodes: NodeRef[];
}

export function NodeTasksView({ apiBaseUrl, orgId, nodeId, nodes }: Props) {
  const [data, setData] = useState<Loaded | null>(null);

  useEffect(() => {
    let current = true;
    const base = `${apiBaseUrl}/api/orgs/${encodeURIComponent(orgId)}/nodes/${encodeURIComponent(nodeId)}`;
    setData(null);
    Promise.all([
      fetchJson(`${base}/tasks`, tasksShape),
      fetchJson(`${base}/active-plan`, planShape),
    ])
      .then(([tasks, plan]) => {
        if (current) setData({ assigned: tasks.assigned, delegated: tasks.delegated, plan: plan?.task_id ? plan : null });
      })
      .catch(() => current && setData(EMPTY));
    return () => {
      current = false;
    };
  }, [apiBaseUrl, orgId, nodeId]);

  if (!data) return <p className="org-muted org-tab">加载中...</p>;

  const list = (tasks: OrgTask[], withAssignee: boolean) =>
    tasks.length === 0 ? (
      <p className="org-muted">暂无</p>
    ) : (
      tasks.map((task) => (
        <div key={task.id} className="org-card">
          <b>{task.title}</b>
          <span className="org-row">
            <span style={{ color: taskStatus(task.status).color }}>{taskStatus(task.status).label}</span>
            <span>{task.progress_pct ?? 0}%</span>
            <ProgressBar pct={task.progress_pct ?? 0} />
          </span>
          {withAssignee && (
            <small>
              执行人: {nodes.find((node) => node.id === task.assignee_node_id)?.role_title || task.assignee_node_id || "-"}
            </small>
          )}
        </div>
      ))
    );

  return (
    <div className="org-tab">
      {data.plan && (
        <section className="org-card">
          <b>当前任务</b>
          <span>{data.plan.title}</span>
          <span>
            进度 <ProgressBar pct={data.plan.progress_pct ?? 0} />
          </span>
          {(data.plan.plan_steps ?? []).length > 0 && <PlanSteps steps={data.plan.plan_steps!} />}
        </section>
      )}
      <b>分配给我的任务</b>
      {list(data.assigned, false)}
      <b>我委派的任务</b>
      {list(data.delegated, true)}
    </div>
  );
}
