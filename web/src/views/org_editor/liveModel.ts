// Live mode's rules: the editor's socket address, which events flash which line, the overlay and the figures.

export interface LiveEvent {
  event: string;
  data: Record<string, unknown>;
  at: number;
}

/** What live mode adds to a node, from its statistics entry. */
export interface NodeRuntime {
  idle_seconds?: number;
  pending_messages?: number;
  /** The message of the node's last anomaly (shown as text, anything else as a notice), else null. */
  anomaly?: unknown;
  plan_progress?: { completed?: number; total?: number };
  delegated_summary?: { in_progress?: number; completed?: number; total?: number };
  external_tools?: string[];
  running_since?: string | number;
  recent_activity_ts?: string | number;
  last_watchdog_action?: string;
}

/** One node of the statistics answer. */
export interface NodeStats extends Omit<NodeRuntime, "anomaly"> {
  id: string;
  role_title?: string;
  department?: string;
  avatar?: string;
  status?: string;
  current_task?: string;
  current_task_title?: string;
  is_clone?: boolean;
}

export interface RecentTask {
  t?: string | number;
  type?: string;
  from?: string;
  to?: string;
  task?: string;
  status?: string;
}

export interface BlackboardNote {
  memory_type?: string;
  source_node?: string;
  content?: string;
}

export interface OrgStats {
  name?: string;
  health?: string;
  node_count?: number;
  node_stats?: Record<string, number>;
  uptime_s?: number;
  total_tasks_completed?: number;
  total_messages_exchanged?: number;
  pending_messages?: number;
  pending_approvals?: number;
  per_node?: NodeStats[];
  anomalies?: { node_id?: string; role_title?: string; type?: string; message?: unknown }[];
  recent_blackboard?: BlackboardNote[];
  recent_tasks?: RecentTask[];
  department_workload?: Record<string, { total: number; busy: number }>;
}

/** The backend address with "http" turned into "ws" (so "https" into "wss") and the path "/ws". */
export function editorSocketUrl(base: string): string {
  return `${base.replace(/^http/, "ws")}/ws`;
}

/** Events that flash the line between two nodes: the two end fields and the colour. */
export const FLASH_EVENTS: Record<string, [string, string, string]> = {
  "org:task_delegated": ["from_node", "to_node", "var(--primary)"],
  "org:task_delivered": ["from_node", "to_node", "var(--ok)"],
  "org:task_accepted": ["accepted_by", "from_node", "#22c55e"],
  "org:task_rejected": ["rejected_by", "from_node", "var(--danger)"],
  "org:escalation": ["from_node", "to_node", "var(--danger)"],
  "org:message": ["from_node", "to_node", "#a78bfa"],
};

/** Events that only add a line to the live list. */
export const FEED_ONLY_EVENTS = new Set([
  "org:task_timeout",
  "org:broadcast",
  "org:heartbeat_start",
  "org:heartbeat_done",
  "org:task_complete",
  "org:meeting_started",
  "org:meeting_round",
  "org:meeting_speak",
  "org:meeting_completed",
  "org:watchdog_recovery",
]);

/** Event types of the history that count for the live list. */
export const HISTORY_TYPES = new Set([
  "node_activated",
  "node_status_change",
  "task_completed",
  "task_assigned",
  "task_timeout",
  "task_failed",
  "broadcast",
  "blackboard_write",
  "meeting_completed",
  "meeting_started",
  "conflict_detected",
  "heartbeat_decision",
  "tools_granted",
  "watchdog_recovery",
]);

export const MAX_LIVE_EVENTS = 200;
export const FLASH_MS = 5000;
export const FLASH_KEEP_NEWER_MS = 4500;

export function joiningEdge<E extends { id: string; source: string; target: string }>(edges: E[], a: string, b: string): E | undefined {
  return edges.find((edge) => (edge.source === a && edge.target === b) || (edge.source === b && edge.target === a));
}

/** The label of a line while live: its label plus the message count when there is one. */
export function countedLabel(label: string, count: number): string {
  if (count <= 0) return label;
  return label ? `${label} (${count})` : `(${count})`;
}

export function healthColor(health: string | undefined): string {
  return health === "critical" ? "#ef4444" : health === "warning" ? "#f59e0b" : health === "attention" ? "#3b82f6" : "#22c55e";
}

/** Runtime overlay per node id, or null when the answer lacks what it is built from. */
export function runtimeOverlay(stats: OrgStats): Map<string, NodeRuntime> | null {
  if (!Array.isArray(stats.per_node) || !Array.isArray(stats.anomalies)) return null;
  const overlay = new Map<string, NodeRuntime>();
  for (const entry of stats.per_node) {
    const anomaly = [...stats.anomalies].reverse().find((item) => item.node_id === entry.id);
    overlay.set(entry.id, {
      idle_seconds: entry.idle_seconds,
      pending_messages: entry.pending_messages,
      plan_progress: entry.plan_progress,
      delegated_summary: entry.delegated_summary,
      external_tools: entry.external_tools,
      running_since: entry.running_since,
      recent_activity_ts: entry.recent_activity_ts,
      last_watchdog_action: entry.last_watchdog_action,
      anomaly: anomaly ? anomaly.message : null,
    });
  }
  return overlay;
}

/** Chip of an idle node: "{h}h" from an hour, "{m}m" above a minute, else nothing. */
export function idleChip(seconds: number | undefined): string | null {
  if (typeof seconds !== "number" || seconds <= 60) return null;
  return seconds >= 3600 ? `${Math.floor(seconds / 3600)}h` : `${Math.floor(seconds / 60)}m`;
}

/** "空闲: …" of the hover card. */
export function idleText(seconds: number): string {
  if (seconds >= 3600) return `空闲: ${Math.floor(seconds / 3600)}h${Math.floor((seconds % 3600) / 60)}m`;
  if (seconds >= 60) return `空闲: ${Math.floor(seconds / 60)}m`;
  return `空闲: ${Math.floor(seconds)}s`;
}

const pad = (n: number) => String(n).padStart(2, "0");

/** A time given as seconds, milliseconds or a date text, as "HH:MM"; the text itself when it does not read. */
export function clockTime(value: unknown, withSeconds = false): string {
  const ms = typeof value === "number" ? (value < 1e12 ? value * 1000 : value) : Date.parse(String(value));
  if (Number.isNaN(ms)) return String(value ?? "");
  const date = new Date(ms);
  return `${pad(date.getHours())}:${pad(date.getMinutes())}${withSeconds ? `:${pad(date.getSeconds())}` : ""}`;
}

export function healthPercent(stats: OrgStats): number {
  const count = stats.node_count ?? 0;
  if (count <= 0) return 100;
  return Math.round(((count - (stats.node_stats?.error ?? 0)) / count) * 100);
}

const HEALTH_LABELS: Record<string, [string, string]> = {
  healthy: ["运行良好", "#22c55e"],
  attention: ["需关注", "#3b82f6"],
  warning: ["有隐患", "#f59e0b"],
  critical: ["异常", "#ef4444"],
};

export function healthLabel(health: string | undefined): { label: string; color: string } {
  const [label, color] = HEALTH_LABELS[health ?? ""] ?? HEALTH_LABELS.healthy;
  return { label, color };
}

export function uptimeText(seconds: number | undefined): string {
  if (typeof seconds !== "number" || seconds <= 0) return "--";
  if (seconds >= 86400) return `${Math.floor(seconds / 86400)}天 ${Math.floor((seconds % 86400) / 3600)}时`;
  if (seconds >= 3600) return `${Math.floor(seconds / 3600)}时 ${Math.floor((seconds % 3600) / 60)}分`;
  return `${Math.floor(seconds / 60)}分`;
}

/** Idle text of a board card: "--" unknown, "刚刚活动", "{m}分钟前" or "{h}小时前". */
export function idleAgo(seconds: unknown): string {
  if (typeof seconds !== "number") return "--";
  if (seconds < 60) return "刚刚活动";
  if (seconds < 3600) return `${Math.floor(seconds / 60)}分钟前`;
  return `${Math.floor(seconds / 3600)}小时前`;
}
