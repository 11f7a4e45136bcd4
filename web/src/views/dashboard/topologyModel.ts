// The agent topology: the backend's answer, read defensively, and the small force
// simulation that places, moves, grows and fades the agents between answers.
// Everything here is pure apart from the state object it is handed; time and
// randomness come in as arguments so the behaviour can be checked step by step.
import { z } from "zod";
import { answerList, flagField, shownList, numberField, optText, textField } from "../../api/shapes";

export type AgentStatus = "running" | "idle" | "completed" | "error" | "dormant";

export interface TopoNode {
  id: string;
  name: string;
  status: AgentStatus;
  color: string;
  icon: string;
  parent_id: string | null;
  is_sub_agent: boolean;
  tools_total: number;
  tools_executed: string[];
  profile_id: string;
  conversation_title: string;
  iteration: number;
  elapsed_s: number;
}

export interface TopoEdge {
  from: string;
  to: string;
}

export interface TopoStats {
  total_requests: number;
  successful: number;
  avg_latency_ms: number;
}

export interface Topology {
  nodes: TopoNode[];
  edges: TopoEdge[];
  stats: TopoStats;
}

const STATUSES: AgentStatus[] = ["running", "idle", "completed", "error", "dormant"];
const DEFAULT_COLOR = "#6b7280";

const nodeShape = z
  .object({
    id: z.string().min(1),
    name: textField(),
    status: optText.transform((status) => (STATUSES.includes(status as AgentStatus) ? (status as AgentStatus) : "idle")),
    color: textField(),
    icon: textField(),
    parent_id: optText.transform((id) => id || null),
    is_sub_agent: flagField(),
    tools_total: numberField(),
    tools_executed: shownList(z.string()),
    profile_id: textField(),
    conversation_title: textField(),
    iteration: numberField(),
    elapsed_s: numberField(),
  })
  .transform((node): TopoNode => ({ ...node, name: node.name || node.id, color: node.color || DEFAULT_COLOR }));

export const topologyShape = z.object({
  nodes: answerList(nodeShape),
  edges: answerList(z.object({ from: z.string(), to: z.string() })),
  stats: z
    .object({ total_requests: numberField(), successful: numberField(), avg_latency_ms: numberField() })
    .nullish()
    .transform((stats) => stats ?? { total_requests: 0, successful: 0, avg_latency_ms: 0 }),
}) satisfies z.ZodType<Topology>;

export type Rgb = [number, number, number];
const colorCache = new Map<string, Rgb>();

/** "#abc" or "#aabbcc" as RGB; a component that does not parse counts as the default grey's. */
export function parseColor(hex: string): Rgb {
  const cached = colorCache.get(hex);
  if (cached) return cached;
  const body = hex.startsWith("#") ? hex.slice(1) : "";
  const parts = body.length === 3 ? [...body].map((c) => c + c) : body.length === 6 ? [body.slice(0, 2), body.slice(2, 4), body.slice(4, 6)] : [];
  const fallback: Rgb = [107, 114, 128];
  const rgb = fallback.map((d, i) => {
    const p = parts[i];
    return p && /^[0-9a-f]{2}$/i.test(p) ? parseInt(p, 16) : d;
  }) as Rgb;
  colorCache.set(hex, rgb);
  return rgb;
}

const TOOL_EMOJI: Array<[string, string]> = [
  ["web_search", "🔍"],
  ["browser_navigate", "🌐"],
  ["browser_snapshot", "📸"],
  ["browser", "🌐"],
  ["file_read", "📄"],
  ["read_file", "📄"],
  ["file_write", "✏️"],
  ["write_file", "✏️"],
  ["execute_command", "⚡"],
  ["create_agent", "🤖"],
  ["delegate_to_agent", "🔗"],
  ["list_skills", "📋"],
  ["memory_read", "🧠"],
  ["memory_write", "💾"],
  ["create_todo", "📝"],
  ["mcp_call", "🔌"],
  ["send_message", "💬"],
  ["desktop_click", "🖱️"],
  ["desktop_type", "⌨️"],
  ["desktop_action", "🖥️"],
];

export function toolEmoji(tool: string): string {
  const lower = tool.toLowerCase();
  return TOOL_EMOJI.find(([key]) => lower.includes(key))?.[1] ?? "⚙️";
}

export interface Ripple {
  start: number;
  growth: number;
}

export interface SimAgent {
  data: TopoNode;
  x: number;
  y: number;
  vx: number;
  vy: number;
  r: number;
  targetR: number;
  opacity: number;
  born: number;
  death: number | null;
  ripples: Ripple[];
  prevTools: number;
  rgb: Rgb;
}

export interface Satellite {
  parent: string;
  tool: string;
  angle: number;
  dist: number;
  r: number;
  opacity: number;
  born: number;
  death: number;
  rgb: Rgb;
}

export interface Pulse {
  from: string;
  to: string;
  t: number;
  speed: number;
}

export interface Particle {
  x: number;
  y: number;
  vx: number;
  vy: number;
  size: number;
  alpha: number;
}

export interface Sim {
  agents: Map<string, SimAgent>;
  satellites: Satellite[];
  pulses: Pulse[];
  lastPulse: Map<string, number>;
  particles: Particle[];
  edges: TopoEdge[];
  w: number;
  h: number;
  dragged: { id: string; x: number; y: number } | null;
}

export type Rand = () => number;

const COMPLETED_LINGER_MS = 15_000;
const VANISH_MS = 2_000;
const SATELLITE_LIFE_MS = 10_000;
const RIPPLE_MS = 1_500;

export function createSim(rand: Rand, w = 800, h = 500): Sim {
  const particles = Array.from({ length: 20 }, () => ({
    x: rand() * w,
    y: rand() * h,
    vx: (rand() - 0.5) * 0.3,
    vy: (rand() - 0.5) * 0.3,
    size: 1 + rand() * 2,
    alpha: 0.15 + rand() * 0.2,
  }));
  return { agents: new Map(), satellites: [], pulses: [], lastPulse: new Map(), particles, edges: [], w, h, dragged: null };
}

const isDormant = (n: TopoNode) => n.status === "dormant";
const isMain = (n: TopoNode) => !n.is_sub_agent && !isDormant(n);

export function targetRadius(n: TopoNode): number {
  if (isDormant(n)) return 18;
  return n.is_sub_agent ? 22 : 32;
}

/** Slot `index` of `n` on the circle around a parent (or the centre). */
function subSlot(cx: number, cy: number, index: number, n: number) {
  const radius = Math.max(120, n * 50);
  const angle = (2 * Math.PI * index) / n - Math.PI / 2;
  return { x: cx + radius * Math.cos(angle), y: cy + radius * Math.sin(angle) };
}

function ringSlot(sim: Sim, index: number, n: number, share: number) {
  const cx = sim.w / 2;
  const cy = sim.h / 2;
  if (n <= 1) return { x: cx, y: cy };
  const radius = share * Math.min(sim.w, sim.h);
  const angle = (2 * Math.PI * index) / n - Math.PI / 2;
  return { x: cx + radius * Math.cos(angle), y: cy + radius * Math.sin(angle) };
}

function parentCentre(sim: Sim, parentId: string | null) {
  const parent = parentId ? sim.agents.get(parentId) : undefined;
  return parent ? { x: parent.x, y: parent.y } : { x: sim.w / 2, y: sim.h / 2 };
}

function dormantPlace(sim: Sim, rand: Rand) {
  const { w, h } = sim;
  const band = Math.floor(rand() * 4);
  const a = rand();
  const b = rand();
  if (band === 0) return { x: 60 + a * 80, y: 60 + b * (h - 120) };
  if (band === 1) return { x: w - 140 + a * 80, y: 60 + b * (h - 120) };
  if (band === 2) return { x: 60 + b * (w - 120), y: 60 + a * 80 };
  return { x: 60 + b * (w - 120), y: h - 140 + a * 80 };
}

function addSatellites(sim: Sim, agent: SimAgent, tools: string[], now: number, rand: Rand) {
  for (const tool of tools) {
    sim.satellites.push({
      parent: agent.data.id,
      tool,
      angle: rand() * 2 * Math.PI,
      dist: 50 + rand() * 25,
      r: 6,
      opacity: 0,
      born: now,
      death: now + SATELLITE_LIFE_MS,
      rgb: agent.rgb,
    });
  }
}

/** Takes one answer into the simulation: new agents are placed, known ones updated, missing ones start to vanish. */
export function mergeTopology(sim: Sim, topo: Topology, now: number, rand: Rand): void {
  const seen = new Set(topo.nodes.map((n) => n.id));
  const newMains = topo.nodes.filter((n) => !n.parent_id && isMain(n));
  const newSubsByParent = new Map<string, TopoNode[]>();
  for (const n of topo.nodes) {
    if (!n.is_sub_agent || sim.agents.has(n.id)) continue;
    const key = n.parent_id ?? "";
    newSubsByParent.set(key, [...(newSubsByParent.get(key) ?? []), n]);
  }

  for (const node of topo.nodes) {
    const known = sim.agents.get(node.id);
    if (known) {
      const added = node.tools_total - known.prevTools;
      if (added > 0) {
        known.ripples.push({ start: now, growth: 60 });
        addSatellites(sim, known, node.tools_executed.slice(-added), now, rand);
      }
      known.prevTools = node.tools_total;
      known.data = node;
      known.rgb = parseColor(node.color);
      known.targetR = targetRadius(node);
      if (node.status === "completed" && known.death === null) known.death = now + COMPLETED_LINGER_MS;
      continue;
    }
    let place: { x: number; y: number };
    if (node.is_sub_agent) {
      const key = node.parent_id ?? "";
      const knownSiblings = [...sim.agents.values()].filter((a) => a.data.is_sub_agent && (a.data.parent_id ?? "") === key).length;
      const fresh = newSubsByParent.get(key) ?? [];
      const inAnswer = topo.nodes.filter((n) => n.is_sub_agent && (n.parent_id ?? "") === key).length;
      const index = knownSiblings + fresh.indexOf(node);
      const count = Math.max(inAnswer, index + 1);
      const centre = parentCentre(sim, node.parent_id);
      place = subSlot(centre.x, centre.y, index, count);
    } else if (isDormant(node)) {
      place = dormantPlace(sim, rand);
    } else {
      const i = newMains.indexOf(node);
      place = ringSlot(sim, Math.max(0, i), newMains.length, 0.18);
    }
    sim.agents.set(node.id, {
      data: node,
      ...place,
      vx: (rand() - 0.5) * 0.5,
      vy: (rand() - 0.5) * 0.5,
      r: 0,
      targetR: targetRadius(node),
      opacity: 0,
      born: now,
      death: node.status === "completed" ? now + COMPLETED_LINGER_MS : null,
      ripples: [],
      prevTools: node.tools_total,
      rgb: parseColor(node.color),
    });
  }

  for (const agent of sim.agents.values()) {
    if (!seen.has(agent.data.id) && agent.death === null) agent.death = now + VANISH_MS;
  }
  sim.edges = topo.edges;
}

function repulsion(a: TopoNode, b: TopoNode): [number, number] {
  const dormantA = isDormant(a);
  const dormantB = isDormant(b);
  if (a.is_sub_agent && b.is_sub_agent && a.parent_id === b.parent_id) return [30000, 120];
  if (isMain(a) && isMain(b)) return [35000, 140];
  if (dormantA && dormantB) return [6000, 80];
  if (dormantA !== dormantB) return [10000, 100];
  return [28000, 110];
}

export const anyRunning = (sim: Sim) => [...sim.agents.values()].some((a) => a.data.status === "running");

/** One animation step at time `now` (ms). */
export function stepSim(sim: Sim, now: number, rand: Rand): void {
  const agents = [...sim.agents.values()];
  const { w, h } = sim;

  for (let i = 0; i < agents.length; i++) {
    for (let j = i + 1; j < agents.length; j++) {
      const a = agents[i];
      const b = agents[j];
      const [k, min] = repulsion(a.data, b.data);
      const dx = a.x - b.x;
      const dy = a.y - b.y;
      const d = Math.max(Math.hypot(dx, dy), min);
      const f = (0.016 * k) / (d * d * d);
      a.vx += f * dx;
      a.vy += f * dy;
      b.vx -= f * dx;
      b.vy -= f * dy;
    }
  }

  const mains = agents.filter((a) => isMain(a.data));
  for (const a of agents) {
    if (isDormant(a.data)) continue;
    if (a.data.is_sub_agent) {
      const siblings = agents.filter((s) => s.data.is_sub_agent && s.data.parent_id === a.data.parent_id);
      const centre = parentCentre(sim, a.data.parent_id);
      const slot = subSlot(centre.x, centre.y, siblings.indexOf(a), siblings.length);
      a.vx += 0.006 * (slot.x - a.x);
      a.vy += 0.006 * (slot.y - a.y);
    } else {
      const slot = ringSlot(sim, mains.indexOf(a), mains.length, 0.15);
      a.vx += 0.003 * (slot.x - a.x);
      a.vy += 0.003 * (slot.y - a.y);
    }
  }

  for (const edge of sim.edges) {
    const a = sim.agents.get(edge.from);
    const b = sim.agents.get(edge.to);
    if (!a || !b) continue;
    const dx = b.x - a.x;
    const dy = b.y - a.y;
    const d = Math.hypot(dx, dy) || 1;
    const f = (d - 150) * 0.005;
    a.vx += (f * dx) / d;
    a.vy += (f * dy) / d;
    b.vx -= (f * dx) / d;
    b.vy -= (f * dy) / d;
  }

  for (const a of agents) {
    if (sim.dragged?.id === a.data.id) {
      a.x = sim.dragged.x;
      a.y = sim.dragged.y;
      a.vx = 0;
      a.vy = 0;
    } else {
      const dormant = isDormant(a.data);
      const damping = dormant ? 0.96 : 0.88;
      a.vx *= damping;
      a.vy *= damping;
      if (!dormant) {
        a.vx += (rand() - 0.5) * 0.04;
        a.vy += (rand() - 0.5) * 0.04;
      }
      a.x += a.vx;
      a.y += a.vy;
    }
    a.x = Math.min(Math.max(a.x, 40), Math.max(40, w - 40));
    a.y = Math.min(Math.max(a.y, 40), Math.max(40, h - 40));

    if (a.death !== null && now >= a.death) {
      a.opacity = Math.max(0, a.opacity - 0.02);
      a.r = Math.max(0, a.r - 0.3);
      if (a.opacity <= 0) sim.agents.delete(a.data.id);
    } else {
      a.r += (a.targetR - a.r) * 0.08;
      a.opacity = Math.min(isDormant(a.data) ? 0.75 : 1, a.opacity + 0.04);
    }
    a.ripples = a.ripples.filter((r) => now - r.start < RIPPLE_MS);
  }

  for (const edge of sim.edges) {
    const a = sim.agents.get(edge.from);
    const b = sim.agents.get(edge.to);
    if (!a || !b || (a.data.status !== "running" && b.data.status !== "running")) continue;
    const key = `${edge.from}\u0000${edge.to}`;
    const last = sim.lastPulse.get(key) ?? -Infinity;
    if (now - last > 1500 + rand() * 500) {
      sim.pulses.push({ from: edge.from, to: edge.to, t: 0, speed: 0.6 + rand() * 0.3 });
      sim.lastPulse.set(key, now);
    }
  }
  sim.pulses = sim.pulses.filter((p) => {
    p.t += 0.016 * p.speed;
    if (p.t <= 1) return true;
    sim.agents.get(p.to)?.ripples.push({ start: now, growth: 30 });
    return false;
  });

  sim.satellites = sim.satellites.filter((s) => {
    if (!sim.agents.has(s.parent)) return false;
    s.angle += 0.012;
    if (now < s.death) s.opacity = Math.min(0.9, ((now - s.born) / 500) * 0.9);
    else s.opacity = Math.max(0, s.opacity - 0.015);
    return !(now > s.death + 2000 && s.opacity <= 0);
  });

  const running = agents.filter((a) => sim.agents.has(a.data.id) && a.data.status === "running");
  for (const p of sim.particles) {
    p.vx += (rand() - 0.5) * 0.02;
    p.vy += (rand() - 0.5) * 0.02;
    for (const a of running) {
      const dx = a.x - p.x;
      const dy = a.y - p.y;
      const d = Math.hypot(dx, dy);
      if (d > 0 && d < 200) {
        p.vx += (0.015 * dx) / d;
        p.vy += (0.015 * dy) / d;
      }
    }
    p.vx *= 0.97;
    p.vy *= 0.97;
    p.x = (((p.x + p.vx) % w) + w) % w;
    p.y = (((p.y + p.vy) % h) + h) % h;
  }
}

/** The agent under a point: within its radius + 8 px, the one drawn last (topmost) first. */
export function agentAt(sim: Sim, x: number, y: number): SimAgent | null {
  const agents = [...sim.agents.values()].reverse();
  return agents.find((a) => a.opacity > 0 && Math.hypot(a.x - x, a.y - y) <= a.r + 8) ?? null;
}

/** The heads-up line's numbers, or null when there is no activity to report. */
export function statsLine(stats: TopoStats | undefined): { count: number; percent: number; seconds: string } | null {
  if (!stats || stats.total_requests <= 0) return null;
  return {
    count: stats.total_requests,
    percent: Math.round((stats.successful / stats.total_requests) * 100),
    seconds: (stats.avg_latency_ms / 1000).toFixed(1),
  };
}
