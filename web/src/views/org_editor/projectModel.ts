// Projects and tasks of an organisation: statuses, ordering and the Gantt geometry.

export interface OrgTask {
  id: string;
  title: string;
  description?: string;
  status: string;
  assignee_node_id?: string | null;
  delegated_by?: string | null;
  progress_pct?: number;
  created_at?: string | number;
  started_at?: string | number | null;
  delivered_at?: string | number | null;
  completed_at?: string | number | null;
  ancestors?: { id: string; title: string }[];
  plan_steps?: { id?: string; title?: string; description?: string; status?: string }[];
  subtasks?: OrgTask[];
}

export interface OrgProject {
  id: string;
  name: string;
  description?: string;
  project_type?: string;
  status?: string;
  tasks?: OrgTask[];
}

export interface NodeRef {
  id: string;
  role_title: string;
  avatar: string | null;
}

export const TASK_STATUSES: { key: string; label: string; color: string }[] = [
  { key: "todo", label: "待办", color: "#64748b" },
  { key: "in_progress", label: "进行中", color: "#3b82f6" },
  { key: "delivered", label: "已交付", color: "#8b5cf6" },
  { key: "rejected", label: "已打回", color: "#f97316" },
  { key: "accepted", label: "已验收", color: "#22c55e" },
  { key: "blocked", label: "已阻塞", color: "#ef4444" },
];

export function taskStatus(key: string): { label: string; color: string; order: number } {
  const index = TASK_STATUSES.findIndex((status) => status.key === key);
  return index < 0 ? { label: key, color: "#64748b", order: 9 } : { ...TASK_STATUSES[index], order: index };
}

export function projectTypeLabel(type: string | undefined): string {
  return type === "temporary" ? "临时" : type === "permanent" ? "持续" : (type ?? "");
}

const DAY = 86_400_000;
const HOUR = 3_600_000;

/** Milliseconds of a backend time: seconds below 10^12, milliseconds above, or a date text. */
export function timeMs(value: string | number | null | undefined): number | null {
  if (value === null || value === undefined || value === "") return null;
  if (typeof value === "number") return value < 1e12 ? value * 1000 : value;
  const parsed = Date.parse(value);
  return Number.isNaN(parsed) ? null : parsed;
}

export function sortTasks(tasks: OrgTask[]): OrgTask[] {
  return [...tasks].sort(
    (a, b) =>
      taskStatus(a.status).order - taskStatus(b.status).order || (timeMs(a.created_at) ?? 0) - (timeMs(b.created_at) ?? 0),
  );
}

export interface GanttRange {
  start: number;
  end: number;
  ticks: { at: number; label: string }[];
}

export function ganttRange(tasks: OrgTask[], now: number): GanttRange {
  let start = now;
  let end = now;
  let span = 7;
  if (tasks.length > 0) {
    start = Math.min(...tasks.map((task) => timeMs(task.created_at) ?? now)) - DAY;
    end = Math.max(...tasks.map((task) => timeMs(task.completed_at) ?? timeMs(task.delivered_at) ?? now)) + DAY;
    span = Math.max(3, Math.ceil((end - start) / DAY));
  }
  const step = Math.max(1, Math.floor(span / 8));
  const days: number[] = [];
  for (let day = 0; day <= span; day += step) days.push(day);
  const ticks = days.map((day, index) => {
    const date = new Date(start + day * DAY);
    return { at: days.length > 1 ? index / (days.length - 1) : 0, label: `${date.getMonth() + 1}/${date.getDate()}` };
  });
  return { start, end, ticks };
}

/** Left edge and width of a task's bar, as shares of the chart. */
export function ganttBar(task: OrgTask, range: GanttRange, now: number): { left: number; width: number } {
  const length = Math.max(range.end - range.start, 1);
  const created = timeMs(task.created_at) ?? now;
  const started = timeMs(task.started_at);
  const finish =
    timeMs(task.completed_at) ??
    timeMs(task.delivered_at) ??
    (started !== null ? Math.max(started + HOUR, now) : created + DAY);
  const left = Math.min(Math.max((created - range.start) / length, 0), 1);
  const width = Math.min(Math.max((finish - created) / length, 0.02), 1 - left);
  return { left, width };
}

export function projectFigures(tasks: OrgTask[]) {
  const count = (...keys: string[]) => tasks.filter((task) => keys.includes(task.status)).length;
  const all = tasks.length;
  return {
    all,
    inProgress: count("in_progress"),
    accepted: count("accepted"),
    delivered: count("delivered"),
    troubled: count("blocked", "rejected"),
    percent: all ? Math.round((count("accepted") / all) * 100) : 0,
  };
}
