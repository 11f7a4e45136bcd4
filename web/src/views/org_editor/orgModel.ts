// Organisation records, their canvas form, the layout rule and the save body.
import type { Edge, Node } from "@xyflow/react";
import type { NodeRuntime } from "./liveModel";

export interface UserPersona {
  title: string;
  display_name: string;
  description: string;
}

/** A node as the backend or an imported file gives it: any field but the id may be missing. */
export interface OrgNode {
  id: string;
  role_title?: string;
  role_goal?: string;
  role_backstory?: string;
  agent_source?: string;
  agent_profile_id?: string | null;
  position: { x: number; y: number };
  level: number;
  department: string;
  custom_prompt: string;
  identity_dir: string | null;
  mcp_servers: string[];
  skills: string[];
  skills_mode: string;
  preferred_endpoint: string | null;
  max_concurrent_tasks: number;
  timeout_s: number;
  can_delegate: boolean;
  can_escalate: boolean;
  can_request_scaling: boolean;
  is_clone: boolean;
  clone_source: string | null;
  external_tools: string[];
  ephemeral: boolean;
  frozen_by: unknown;
  frozen_reason: string | null;
  frozen_at: unknown;
  avatar: string | null;
  status: string;
  auto_clone_enabled?: boolean;
  auto_clone_threshold?: number;
  auto_clone_max?: number;
  /** Reported by the backend about a running node: shown, never saved (see RUNTIME_NODE_FIELDS). */
  current_task?: string;
  /** Live mode's overlay from the statistics: shown, never saved. */
  _runtime?: NodeRuntime;
  /** What was read and the editor does not take: saved back as it came (see `Unread`). */
  _unread?: Unread;
  [key: string]: unknown;
}

/**
 * What a node or edge held that the editor does not take: fields of another type than the editor
 * knows (`fields`), and the entries of its text lists that are not text (`entries`). A save sends
 * them back unchanged, so reading a record never shortens what the server keeps; a field the user
 * set since goes as set.
 */
export interface Unread {
  fields: Record<string, unknown>;
  entries: Partial<Record<string, unknown[]>>;
}

export interface OrgEdge {
  /** What was read and the editor does not take: saved back as it came. */
  _unread?: Unread;
  id: string;
  source: string;
  target: string;
  edge_type: string;
  label: string;
  bidirectional: boolean;
  priority: number;
  bandwidth_limit: number;
  [key: string]: unknown;
}

export interface OrgRecord {
  id: string;
  name: string;
  description: string;
  status: string;
  operation_mode?: string;
  core_business?: string;
  user_persona?: UserPersona;
  heartbeat_enabled?: unknown;
  heartbeat_interval_s?: unknown;
  standup_enabled?: unknown;
  nodes: OrgNode[];
  edges: OrgEdge[];
  /** Rows of `nodes` and `edges` the editor cannot place (no id): saved back as they came. */
  rowsNotShown?: { nodes: unknown[]; edges: unknown[] };
}

export interface OrgListEntry {
  id: string;
  name: string;
  node_count: number;
  status: string;
}

export type OrgCanvasNode = Node<OrgNode, "orgNode">;
export type OrgCanvasEdge = Edge<OrgEdge>;

export const DEFAULT_PERSONA: UserPersona = { title: "负责人", display_name: "", description: "" };

export const EDGE_TYPES: Record<string, { label: string; color: string; width: number; animated: boolean }> = {
  hierarchy: { label: "上下级", color: "var(--primary)", width: 2, animated: false },
  collaborate: { label: "协作", color: "var(--ok)", width: 1.5, animated: true },
  escalate: { label: "上报", color: "var(--danger)", width: 1.5, animated: false },
  consult: { label: "咨询", color: "#a78bfa", width: 1.5, animated: false },
};

export function edgeStyle(type: string) {
  return EDGE_TYPES[type] ?? { label: type, color: "var(--muted)", width: 1.5, animated: false };
}

const STATUS_COLORS: Record<string, string> = {
  idle: "var(--ok)",
  active: "var(--ok)",
  busy: "var(--primary)",
  running: "var(--primary)",
  waiting: "#f59e0b",
  paused: "#f59e0b",
  error: "var(--danger)",
  offline: "var(--muted)",
  dormant: "var(--muted)",
  archived: "var(--muted)",
  frozen: "#93c5fd",
};

export function statusColor(status: string): string {
  return STATUS_COLORS[status] ?? "var(--muted)";
}

const NODE_STATUS_LABELS: Record<string, string> = {
  idle: "空闲",
  busy: "执行中",
  waiting: "等待中",
  error: "异常",
  offline: "离线",
  frozen: "已冻结",
};

export function nodeStatusLabel(status: string): string {
  return NODE_STATUS_LABELS[status] ?? status;
}

const DEPARTMENT_COLORS: Record<string, string> = {
  管理层: "#6366f1",
  技术部: "#0ea5e9",
  产品部: "#8b5cf6",
  市场部: "#f97316",
  行政支持: "#64748b",
  工程: "#0ea5e9",
  前端组: "#06b6d4",
  后端组: "#14b8a6",
  编辑部: "#f97316",
  创作组: "#ec4899",
  运营组: "#84cc16",
};

export function departmentColor(department: string): string {
  return DEPARTMENT_COLORS[department] ?? "#6b7280";
}

export function isRunningStatus(status: string): boolean {
  return status === "active" || status === "running";
}

/** "node_" and the time in ms in base 36: a later ms while one of `nodes` has that id. */
export function newNodeId(nodes: { id: string }[]): string {
  let ms = Date.now();
  while (nodes.some((node) => node.id === `node_${ms.toString(36)}`)) ms += 1;
  return `node_${ms.toString(36)}`;
}

export function newNode(title: string, department: string, overrides: Partial<OrgNode> = {}): OrgNode {
  return {
    id: "node_" + Date.now().toString(36),
    role_title: title,
    role_goal: "",
    role_backstory: "",
    agent_source: "local",
    agent_profile_id: null,
    position: { x: 250, y: 200 },
    level: 0,
    department,
    custom_prompt: "",
    identity_dir: null,
    mcp_servers: [],
    skills: [],
    skills_mode: "all",
    preferred_endpoint: null,
    max_concurrent_tasks: 1,
    timeout_s: 300,
    can_delegate: true,
    can_escalate: true,
    can_request_scaling: true,
    is_clone: false,
    clone_source: null,
    external_tools: [],
    ephemeral: false,
    frozen_by: null,
    frozen_reason: null,
    frozen_at: null,
    avatar: null,
    status: "idle",
    ...overrides,
  };
}

export function newEdge(source: string, target: string): OrgEdge {
  return {
    id: "edge_" + Date.now().toString(36),
    source,
    target,
    edge_type: "hierarchy",
    label: "",
    bidirectional: true,
    priority: 0,
    bandwidth_limit: 60,
  };
}

export function toCanvasNode(node: OrgNode): OrgCanvasNode {
  return { id: node.id, type: "orgNode", position: node.position ?? { x: 0, y: 0 }, data: node };
}

export function toCanvasEdge(edge: OrgEdge): OrgCanvasEdge {
  const style = edgeStyle(edge.edge_type ?? "hierarchy");
  return {
    id: edge.id,
    source: edge.source,
    target: edge.target,
    ...(edge.label ? { label: edge.label } : {}),
    animated: style.animated,
    style: { stroke: style.color, strokeWidth: style.width },
    markerEnd: { type: "arrowclosed" as never, color: style.color },
    data: edge,
  };
}

/** True when two nodes lie closer than a card apart on both axes. */
export function hasOverlappingNodes(nodes: { position: { x: number; y: number } }[]): boolean {
  for (let i = 0; i < nodes.length; i++) {
    for (let j = i + 1; j < nodes.length; j++) {
      const a = nodes[i].position;
      const b = nodes[j].position;
      if (Math.abs(a.x - b.x) < 200 && Math.abs(a.y - b.y) < 80) return true;
    }
  }
  return false;
}

const CARD_WIDTH = 240;
const CARD_HEIGHT = 100;
const STEP_X = CARD_WIDTH + 40;
const STEP_Y = CARD_HEIGHT + 80;

/** Where a new card covers none of `nodes`: `preferred`, else the first free place a layout step to its right. */
export function freePosition(nodes: { position: { x: number; y: number } }[], preferred: { x: number; y: number }) {
  const covers = (at: { x: number; y: number }) =>
    nodes.some(({ position }) => Math.abs(position.x - at.x) < CARD_WIDTH && Math.abs(position.y - at.y) < CARD_HEIGHT);
  let at = preferred;
  // each card blocks at most two places a step apart, so this ends
  while (covers(at)) at = { x: at.x + STEP_X, y: at.y };
  return at;
}

/** Breadth-first layers from the roots, each layer centred on the widest one. */
export function autoLayoutOrg<N extends { id: string; position: { x: number; y: number } }>(
  nodes: N[],
  edges: { source: string; target: string }[],
): N[] {
  if (nodes.length === 0) return nodes;
  const children = new Map<string, string[]>();
  const targeted = new Set<string>();
  for (const edge of edges) {
    children.set(edge.source, [...(children.get(edge.source) ?? []), edge.target]);
    targeted.add(edge.target);
  }
  const roots = nodes.filter((node) => !targeted.has(node.id)).map((node) => node.id);
  if (roots.length === 0) return nodes;
  const placed = new Set(roots);
  const layers: string[][] = [roots];
  for (;;) {
    const next: string[] = [];
    for (const id of layers[layers.length - 1]) {
      for (const child of children.get(id) ?? []) {
        if (placed.has(child) || !nodes.some((node) => node.id === child)) continue;
        placed.add(child);
        next.push(child);
      }
    }
    if (next.length === 0) break;
    layers.push(next);
  }
  layers[layers.length - 1].push(...nodes.filter((node) => !placed.has(node.id)).map((node) => node.id));
  const widest = Math.max(...layers.map((layer) => layer.length));
  const width = widest * STEP_X - 40;
  const positions = new Map<string, { x: number; y: number }>();
  layers.forEach((layer, depth) => {
    const start = (width - (layer.length * STEP_X - 40)) / 2;
    layer.forEach((id, i) => positions.set(id, { x: start + i * STEP_X, y: depth * STEP_Y }));
  });
  return nodes.map((node) => {
    const position = positions.get(node.id)!;
    const withData = node as N & { data?: { position?: unknown } };
    return withData.data && "position" in withData.data
      ? { ...node, position, data: { ...withData.data, position } }
      : { ...node, position };
  });
}

/**
 * What the backend reports about a node while the organisation runs. No edit of the user's: a
 * node's record comes back to the backend without them, so a save never sends a stale copy.
 */
export const RUNTIME_NODE_FIELDS = ["current_task", "_runtime"] as const;

/** `record` with what was read and not taken (`_unread`) put back: fields not set since, and each list's other entries. */
export function withUnread<T extends { _unread?: Unread }>(record: T): Omit<T, "_unread"> {
  const { _unread: unread, ...taken } = record;
  if (!unread) return taken;
  const whole: Record<string, unknown> = { ...unread.fields, ...taken };
  for (const [key, entries] of Object.entries(unread.entries)) {
    const kept = whole[key];
    whole[key] = [...(Array.isArray(kept) ? kept : []), ...(entries ?? [])];
  }
  return whole as Omit<T, "_unread">;
}

/** A node's own record, without what the backend reports about it running, and with what the editor did not take. */
export function editableNode(node: OrgNode): OrgNode {
  const record = { ...node };
  for (const field of RUNTIME_NODE_FIELDS) delete record[field];
  return withUnread(record) as OrgNode;
}

/** What live mode learnt of a node (its status and task from the socket, its runtime from the statistics), kept apart from its record. */
export type NodeLive = Partial<Pick<OrgNode, "status" | "current_task" | "_runtime">>;

/** The nodes as shown: each record with what live mode learnt of it on top. */
export function withLive(nodes: OrgCanvasNode[], live: Record<string, NodeLive>): OrgCanvasNode[] {
  return nodes.map((node) => (live[node.id] ? { ...node, data: { ...node.data, ...live[node.id] } } : node));
}

export type OrgSaveBody = ReturnType<typeof buildSaveBody>;

/** The body sent by save and autosave, built from the canvas: the editable record alone. */
export function buildSaveBody(org: OrgRecord, nodes: OrgCanvasNode[], edges: OrgCanvasEdge[]) {
  return {
    name: org.name,
    description: org.description,
    user_persona: org.user_persona ?? DEFAULT_PERSONA,
    operation_mode: org.operation_mode ?? "command",
    core_business: org.core_business ?? "",
    heartbeat_enabled: org.heartbeat_enabled,
    heartbeat_interval_s: org.heartbeat_interval_s,
    standup_enabled: org.standup_enabled,
    // rows the editor could not place go back as they came (typed as the others: the body is only sent)
    nodes: [...nodes.map((node) => ({ ...editableNode(node.data), position: node.position })), ...((org.rowsNotShown?.nodes ?? []) as never[])],
    edges: [
      ...edges.map((edge) => {
        const data = withUnread((edge.data ?? {}) as Partial<OrgEdge>);
        return {
          ...data,
          id: edge.id,
          source: edge.source,
          target: edge.target,
          edge_type: data.edge_type ?? "hierarchy",
          label: data.label || (typeof edge.label === "string" ? edge.label : "") || "",
          bidirectional: data.bidirectional ?? true,
          priority: data.priority ?? 0,
          bandwidth_limit: data.bandwidth_limit ?? 60,
        };
      }),
      ...((org.rowsNotShown?.edges ?? []) as never[]),
    ],
  };
}

/** Export file name: white space runs, slashes and backslashes become "_", 30 characters at most. */
export function exportFileName(name: string): string {
  return [...name.replace(/\s+/g, "_").replace(/[/\\]/g, "_")].slice(0, 30).join("") + ".json";
}
