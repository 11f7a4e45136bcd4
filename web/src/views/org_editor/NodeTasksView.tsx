// Node tab "任务": the node's current plan and the tasks assigned to it or delegated by it.
import { useCallback } from "react";
import { z } from "zod";
import { fetchJson } from "../../api/decode";
import { answerList, shownList, optNumber, optText } from "../../api/shapes";
import { ReadFailure } from "../../ui/ReadState";
import { useRead } from "../../ui/useRead";
import { orgTaskShape } from "./orgShapes";
import { taskStatus, type NodeRef, type OrgTask } from "./projectModel";
import { PlanSteps, ProgressBar } from "./TaskParts";

interface ActivePlan {
  task_id?: string;
  title?: string;
  progress_pct?: number;
  plan_steps?: OrgTask["plan_steps"];
}

const tasksShape = z.object({ assigned: answerList(orgTaskShape), delegated: answerList(orgTaskShape) });
export const planShape = z
  .object({
    task_id: optText,
    title: optText.catch(undefined),
    progress_pct: optNumber.catch(undefined),
    plan_steps: shownList(z.object({ id: optText, title: optText, description: optText, status: optText })),
  })
  .nullable() satisfies z.ZodType<ActivePlan | null>;

interface Loaded {
  assigned: OrgTask[];
  delegated: OrgTask[];
  plan: ActivePlan | null;
}

interface Props {
  apiBaseUrl: string;
  orgId: string;
  nodeId: string;
  nodes: NodeRef[];
}

export function NodeTasksView({ apiBaseUrl, orgId, nodeId, nodes }: Props) {
  const read = useRead(
    useCallback(async (): Promise<Loaded> => {
      const base = `${apiBaseUrl}/api/orgs/${encodeURIComponent(orgId)}/nodes/${encodeURIComponent(nodeId)}`;
      const [tasks, plan] = await Promise.all([fetchJson(`${base}/tasks`, tasksShape), fetchJson(`${base}/active-plan`, planShape)]);
      return { assigned: tasks.assigned, delegated: tasks.delegated, plan: plan?.task_id ? plan : null };
    }, [apiBaseUrl, orgId, nodeId]),
    "OrgNodeTasks",
  );
  const data = read.data;
  if (!data) {
    return <div className="org-tab">{read.failed ? <ReadFailure read={read} /> : <p className="org-muted">加载中...</p>}</div>;
  }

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
      <ReadFailure read={read} />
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
