// Backend calls of the project board.
import { z } from "zod";
import { sendWrite } from "../../api/backendWrite";
import { fetchJson } from "../../api/decode";
import { answerList, optText } from "../../api/shapes";
import { orgProjectsShape, orgTaskShape } from "./orgShapes";

export interface TimelineEntry {
  event?: string;
  ts?: string | number;
  actor?: string;
  detail?: string;
}

const timelineShape = z.object({
  timeline: answerList(
    z.object({ event: optText, ts: z.union([z.string(), z.number()]).optional().catch(undefined), actor: optText, detail: optText }),
  ),
}) satisfies z.ZodType<{ timeline: TimelineEntry[] }>;

export function projectApi(base: string, orgId: string) {
  const org = `${base}/api/orgs/${encodeURIComponent(orgId)}`;
  const tasksOf = (projectId: string) => `${org}/projects/${encodeURIComponent(projectId)}/tasks`;
  return {
    list: () => fetchJson(`${org}/projects`, orgProjectsShape),
    createProject: (name: string, description: string, projectType: string) =>
      sendWrite(`${org}/projects`, { body: { name, description, project_type: projectType, status: "active" } }),
    createTask: (projectId: string, title: string, description: string, assignee: string | null) =>
      sendWrite(tasksOf(projectId), { body: { title, description, assignee_node_id: assignee, status: "todo" } }),
    setStatus: (projectId: string, taskId: string, status: string) =>
      sendWrite(`${tasksOf(projectId)}/${encodeURIComponent(taskId)}`, { method: "PUT", body: { status } }),
    dispatch: (projectId: string, taskId: string) =>
      sendWrite(`${tasksOf(projectId)}/${encodeURIComponent(taskId)}/dispatch`),
    /** The task, and its timeline or why that could not be read (the task shows without it). */
    task: async (taskId: string) => {
      const url = `${org}/tasks/${encodeURIComponent(taskId)}`;
      const [task, timeline] = await Promise.all([
        fetchJson(url, orgTaskShape),
        fetchJson(`${url}/timeline`, timelineShape).then(
          (answer) => ({ entries: answer.timeline, error: null }),
          (error: unknown) => ({ entries: [], error }),
        ),
      ]);
      return { task, timeline };
    },
  };
}

export type ProjectApi = ReturnType<typeof projectApi>;
