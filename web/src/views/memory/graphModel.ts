// The relational memory graph: nodes, links, quality presets and the highlight rules.
import { z } from "zod";
import { answerList, shownList, numberField, optNumber, scalarText } from "../../api/shapes";

export interface GraphNode {
  id: string;
  content: string;
  node_type: string;
  importance: number;
  project?: string;
  action_category?: string;
  entities: { name: string }[];
  occurred_at?: string;
  x?: number;
  y?: number;
  z?: number;
}

export interface GraphLink {
  /** A node id, or the node object once the layout has resolved it. */
  source: string | GraphNode;
  target: string | GraphNode;
  edge_type: string;
  dimension: string;
  weight: number;
}

export interface GraphData {
  nodes: GraphNode[];
  links: GraphLink[];
  meta: { total_nodes: number; total_edges: number; mode: string };
}

export type Quality = "high" | "medium" | "low";

export const QUALITY_STORAGE_KEY = "memoryGraph3dQuality";

export const QUALITY_PRESETS: Record<
  Quality,
  { label: string; bloom: boolean; particles: number; particleWidth: number; alphaDecay: number; warmupTicks: number; cooldownTicks: number }
> = {
  high: { label: "高", bloom: true, particles: 2, particleWidth: 1.2, alphaDecay: 0.02, warmupTicks: 80, cooldownTicks: 100 },
  medium: { label: "中", bloom: false, particles: 1, particleWidth: 0.8, alphaDecay: 0.04, warmupTicks: 40, cooldownTicks: 60 },
  low: { label: "低", bloom: false, particles: 0, particleWidth: 0, alphaDecay: 0.06, warmupTicks: 20, cooldownTicks: 30 },
};

export const VELOCITY_DECAY = 0.3;
export const PARTICLE_SPEED = 0.005;
export const GRAPH_BACKGROUND = "#0a0a12";

export function storedQuality(): Quality {
  const value = localStorage.getItem(QUALITY_STORAGE_KEY);
  return value === "medium" || value === "low" ? value : "high";
}

export const NODE_TYPES: Record<string, { label: string; color: string }> = {
  EVENT: { label: "事件", color: "#3b82f6" },
  FACT: { label: "事实", color: "#10b981" },
  DECISION: { label: "决策", color: "#f59e0b" },
  GOAL: { label: "目标", color: "#a855f7" },
};

export const nodeColor = (type: string) => NODE_TYPES[type]?.color ?? "#6b7280";
export const nodeTypeLabel = (type: string) => NODE_TYPES[type]?.label ?? type;
export const nodeBaseOpacity = (type: string) => (type in NODE_TYPES ? 0.9 : 0.7);

export const DIMENSION_COLORS: Record<string, string> = {
  temporal: "#06b6d4",
  causal: "#ef4444",
  entity: "#10b981",
  action: "#f59e0b",
  context: "#6b7280",
};
export const linkColor = (dimension: string) => DIMENSION_COLORS[dimension] ?? "#444";
export const linkWidth = (weight: number) => Math.max(0.3, 1.5 * weight);

/** Sphere radius from importance, in steps of 0.5 so that geometries can be shared. */
export const nodeRadius = (importance: number) => Math.round((1.5 + 4 * importance) * 2) / 2;

export const nodeLabel = (node: GraphNode) => (node.content ? node.content.slice(0, 60) : node.id);

export const endpointId = (end: string | GraphNode) => (typeof end === "string" ? end : end.id);

const optionalText = scalarText().transform((value) => value || undefined);

const nodeShape = z.object({
  id: scalarText(),
  content: scalarText(),
  node_type: scalarText(),
  importance: numberField(),
  project: optionalText,
  action_category: optionalText,
  entities: shownList(z.object({ name: scalarText() })),
  occurred_at: optionalText,
});

const linkShape = z.object({
  source: scalarText(),
  target: scalarText(),
  edge_type: scalarText(),
  dimension: scalarText(),
  weight: numberField(0.5),
});

const metaShape = z.object({ total_nodes: optNumber, total_edges: optNumber, mode: scalarText() });

/** The graph answer; counts the backend leaves out are those of the rows read. */
export const graphShape = z
  .object({
    nodes: answerList(nodeShape),
    links: answerList(linkShape),
    meta: metaShape.nullish().transform((meta) => meta ?? { total_nodes: undefined, total_edges: undefined, mode: "" }),
  })
  .transform(
    ({ nodes, links, meta }): GraphData => ({
      nodes,
      links,
      meta: {
        total_nodes: meta.total_nodes ?? nodes.length,
        total_edges: meta.total_edges ?? links.length,
        mode: meta.mode,
      },
    }),
  );

export const toGraphData = (raw: Record<string, unknown>): GraphData => graphShape.parse(raw);


/** Ids of nodes matching a search of at least two characters; null when there is no match. */
export function searchMatches(nodes: GraphNode[], query: string): Set<string> | null {
  const needle = query.trim().toLowerCase();
  if (needle.length < 2) return null;
  const matches = nodes.filter((node) =>
    [node.content, node.project ?? "", node.action_category ?? "", ...node.entities.map((entity) => entity.name)]
      .join(" ")
      .toLowerCase()
      .includes(needle),
  );
  return matches.length > 0 ? new Set(matches.map((node) => node.id)) : null;
}

export interface Neighbour {
  id: string;
  edgeType: string;
  dimension: string;
}

/** The nodes linked to a node, in link order, at most `limit`. */
export function neighbours(links: GraphLink[], id: string, limit = Infinity): Neighbour[] {
  const found: Neighbour[] = [];
  for (const link of links) {
    const source = endpointId(link.source);
    const target = endpointId(link.target);
    if (source !== id && target !== id) continue;
    found.push({ id: source === id ? target : source, edgeType: link.edge_type, dimension: link.dimension });
    if (found.length >= limit) break;
  }
  return found;
}

/** Opacity of a node: hover focus first, then search matches, else the plain value. */
export function nodeOpacity(id: string, hovered: { id: string; around: Set<string> } | null, matches: Set<string> | null): number {
  if (hovered) return id === hovered.id || hovered.around.has(id) ? 0.9 : 0.1;
  if (matches) return matches.has(id) ? 1 : 0.08;
  return 0.9;
}
