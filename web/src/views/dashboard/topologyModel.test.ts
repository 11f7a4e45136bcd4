import { describe, expect, it } from "vitest";
import { LINE_ICONS, lineIconPath } from "./lineIcons";
import { isDarkTheme } from "./topologyDraw";
import {
  createSim,
  mergeTopology,
  parseColor,
  statsLine,
  stepSim,
  toolEmoji,
  topologyShape,
  type TopoNode,
  type Topology,
} from "./topologyModel";

const half = () => 0.5;

function node(id: string, over: Partial<TopoNode> = {}): TopoNode {
  return {
    id,
    name: id,
    status: "idle",
    color: "#6b7280",
    icon: "",
    parent_id: null,
    is_sub_agent: false,
    tools_total: 0,
    tools_executed: [],
    profile_id: "",
    conversation_title: "",
    iteration: 0,
    elapsed_s: 0,
    ...over,
  };
}

const topo = (nodes: TopoNode[], edges: Topology["edges"] = []): Topology => ({
  nodes,
  edges,
  stats: { total_requests: 0, successful: 0, avg_latency_ms: 0 },
});

const at = (sim: ReturnType<typeof createSim>, id: string) => {
  const a = sim.agents.get(id)!;
  return [Math.round(a.x), Math.round(a.y)];
};

describe("initial placement", () => {
  it("puts a single main agent at the centre and several on the 0.18 circle", () => {
    const one = createSim(half);
    mergeTopology(one, topo([node("a"), node("d", { status: "dormant" })]), 0, half);
    expect(at(one, "a")).toEqual([400, 250]);

    const four = createSim(half);
    mergeTopology(four, topo(["a", "b", "c", "d"].map((id) => node(id))), 0, half);
    const r = 0.18 * 500;
    expect(at(four, "a")).toEqual([400, Math.round(250 - r)]);
    expect(at(four, "b")).toEqual([Math.round(400 + r), 250]);
    expect(at(four, "c")).toEqual([400, Math.round(250 + r)]);
  });

  it("places sub-agents on slots around the parent, or the centre when the parent is unknown", () => {
    const sim = createSim(half);
    mergeTopology(sim, topo([node("orphan", { is_sub_agent: true, parent_id: "ghost" })]), 0, half);
    expect(at(sim, "orphan")).toEqual([400, 130]);

    const kids = createSim(half);
    mergeTopology(kids, topo([node("p"), node("k1", { is_sub_agent: true, parent_id: "p" })]), 0, half);
    // A second child arriving later takes the next slot of two around the parent.
    mergeTopology(
      kids,
      topo([node("p"), node("k1", { is_sub_agent: true, parent_id: "p" }), node("k2", { is_sub_agent: true, parent_id: "p" })]),
      1,
      half,
    );
    expect(at(kids, "k1")).toEqual([400, 130]);
    expect(at(kids, "k2")).toEqual([400, 370]);
  });

  it("starts new agents invisible and grows them to the radius of their kind", () => {
    const sim = createSim(half);
    mergeTopology(sim, topo([node("m"), node("s", { is_sub_agent: true, parent_id: "m" }), node("z", { status: "dormant" })]), 0, half);
    expect(sim.agents.get("m")).toMatchObject({ r: 0, opacity: 0, targetR: 32 });
    expect(sim.agents.get("s")?.targetR).toBe(22);
    expect(sim.agents.get("z")?.targetR).toBe(18);
    for (let i = 0; i < 200; i++) stepSim(sim, i * 33, half);
    expect(sim.agents.get("m")?.opacity).toBe(1);
    expect(sim.agents.get("z")?.opacity).toBe(0.75);
    expect(sim.agents.get("m")?.r).toBeCloseTo(32, 1);
  });
});

describe("merging answers", () => {
  it("adds one satellite per new tool call, named after the latest tools, and none on a decrease", () => {
    const sim = createSim(half);
    mergeTopology(sim, topo([node("a", { tools_total: 2, tools_executed: ["x", "y"] })]), 0, half);
    expect(sim.satellites).toHaveLength(0);
    mergeTopology(sim, topo([node("a", { tools_total: 5, tools_executed: ["x", "y", "web_search", "read_file", "z"] })]), 10, half);
    expect(sim.satellites.map((s) => s.tool)).toEqual(["web_search", "read_file", "z"]);
    expect(sim.agents.get("a")?.ripples).toEqual([{ start: 10, growth: 60 }]);
    mergeTopology(sim, topo([node("a", { tools_total: 1, tools_executed: ["q"] })]), 20, half);
    expect(sim.satellites).toHaveLength(3);
  });

  it("lets a missing agent vanish after 2 s and keeps a completed one 15 s", () => {
    const sim = createSim(half);
    mergeTopology(sim, topo([node("gone"), node("done")]), 0, half);
    for (let i = 0; i < 60; i++) stepSim(sim, i, half);
    mergeTopology(sim, topo([node("done", { status: "completed" })]), 1000, half);
    expect(sim.agents.get("gone")?.death).toBe(3000);
    expect(sim.agents.get("done")?.death).toBe(16000);

    stepSim(sim, 2999, half);
    expect(sim.agents.get("gone")?.opacity).toBe(1);
    for (let i = 0; i < 60; i++) stepSim(sim, 3000 + i, half);
    expect(sim.agents.has("gone")).toBe(false);
    expect(sim.agents.has("done")).toBe(true);
  });

  it("takes nothing from a malformed answer", () => {
    const parseTopology = (raw: unknown) => topologyShape.safeParse(raw).data ?? null;
    expect(parseTopology(null)).toBeNull();
    expect(parseTopology({ nodes: "x" })).toBeNull();
    // an answer without its edges, or whose edges are none of them edges, is no picture either
    expect(parseTopology({ nodes: [{ id: "a" }] })).toBeNull();
    expect(parseTopology({ nodes: [{ id: "a" }], edges: [{ from: "a" }] })).toBeNull();
    const parsed = parseTopology({ nodes: [{ id: "a", status: "weird" }, { name: "no id" }], edges: [] });
    expect(parsed?.nodes.map((n) => [n.id, n.status, n.color])).toEqual([["a", "idle", "#6b7280"]]);
    expect(parsed?.edges).toEqual([]);
  });
});

describe("motion", () => {
  it("settles a single awake main agent at the centre", () => {
    const sim = createSim(half);
    mergeTopology(sim, topo([node("a", { status: "running" })]), 0, half);
    const a = sim.agents.get("a")!;
    a.x = 100;
    a.y = 420;
    for (let i = 0; i < 2000; i++) stepSim(sim, i * 33, half);
    expect(Math.abs(a.x - 400)).toBeLessThan(1);
    expect(Math.abs(a.y - 250)).toBeLessThan(1);
  });

  it("sends pulses along an edge with a running end and ripples its target on arrival", () => {
    const sim = createSim(half);
    mergeTopology(sim, topo([node("a", { status: "running" }), node("b")], [{ from: "a", to: "b" }]), 0, half);
    stepSim(sim, 5000, half);
    expect(sim.pulses).toHaveLength(1);
    for (let i = 1; i < 120; i++) stepSim(sim, 5000 + i, half);
    expect(sim.agents.get("b")?.ripples.some((r) => r.growth === 30)).toBe(true);
  });
});

describe("small helpers", () => {
  it.each([
    ["#fff", [255, 255, 255]],
    ["#10b981", [16, 185, 129]],
    ["#zz0000", [107, 0, 0]],
    ["blue", [107, 114, 128]],
  ])("colour %s", (hex, rgb) => expect(parseColor(hex)).toEqual(rgb));

  it("knows the 24 line icons and draws nothing for an unknown name", () => {
    expect(Object.keys(LINE_ICONS)).toHaveLength(24);
    expect(lineIconPath("svg:bot")).toBe(LINE_ICONS.bot);
    expect(lineIconPath("svg:unicorn")).toBeNull();
    expect(lineIconPath("🤖")).toBeNull();
  });

  it.each([
    ["Browser_Snapshot", "📸"],
    ["browser_click", "🌐"],
    ["mcp_call_tool", "🔌"],
    ["something", "⚙️"],
  ])("tool %s -> %s", (tool, emoji) => expect(toolEmoji(tool)).toBe(emoji));

  it("reports no activity when no request was counted, even with successes set", () => {
    expect(statsLine({ total_requests: 0, successful: 5, avg_latency_ms: 10 })).toBeNull();
    expect(statsLine({ total_requests: 8, successful: 6, avg_latency_ms: 1250 })).toEqual({ count: 8, percent: 75, seconds: "1.3" });
  });

  it.each([
    ["", null, true],
    ["#ffffff", "dark", false],
    ["#111827", null, true],
    ["rgb(0,0,0)", "light", false],
    ["rgb(0,0,0)", "dark", true],
  ])("theme from --bg %j with data-theme %s is dark: %s", (bg, attr, dark) => expect(isDarkTheme(bg, attr)).toBe(dark));
});
