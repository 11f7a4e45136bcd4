import { describe, expect, it } from "vitest";
import {
  autoLayoutOrg,
  buildSaveBody,
  exportFileName,
  hasOverlappingNodes,
  newNode,
  toCanvasEdge,
  toCanvasNode,
  type OrgRecord,
} from "./orgModel";
import { buildRolePrompt, CORE_BUSINESS_TEMPLATES, recommendNodeTools } from "./orgPresets";
import { editPersona } from "./OrgSettingsCards";
import { localText } from "./orgApi";

const at = (id: string, x = 0, y = 0) => ({ id, position: { x, y } });
const positions = (nodes: { id: string; position: { x: number; y: number } }[]) =>
  Object.fromEntries(nodes.map((node) => [node.id, [node.position.x, node.position.y]]));

describe("autoLayoutOrg", () => {
  it("centres each layer on the widest and places a shared child in the first layer that reaches it", () => {
    const nodes = [at("a"), at("b"), at("c"), at("d"), at("e")];
    const edges = [
      { source: "a", target: "c" },
      { source: "b", target: "c" },
      { source: "c", target: "d" },
      { source: "a", target: "d" },
    ];
    // layers: [a, b, e], [c, d]; width 3 x 280 - 40 = 800
    expect(positions(autoLayoutOrg(nodes, edges))).toEqual({
      a: [0, 0],
      b: [280, 0],
      e: [560, 0],
      c: [140, 180],
      d: [420, 180],
    });
  });

  it("keeps positions when every node is a target, and appends unreached nodes to the last layer", () => {
    const cycle = [at("a", 5, 5), at("b", 7, 7)];
    const loop = [
      { source: "a", target: "b" },
      { source: "b", target: "a" },
    ];
    expect(autoLayoutOrg(cycle, loop)).toEqual(cycle);
    const nodes = [at("root"), at("x"), at("y")];
    const edges = [
      { source: "x", target: "y" },
      { source: "y", target: "x" },
    ];
    expect(positions(autoLayoutOrg(nodes, edges))).toEqual({ root: [0, 0], x: [280, 0], y: [560, 0] });
  });

  it("moves the position kept in the node data along", () => {
    const [laid] = autoLayoutOrg([toCanvasNode(newNode("A", "", { position: { x: 9, y: 9 } }))], []);
    expect(laid.position).toEqual({ x: 0, y: 0 });
    expect(laid.data.position).toEqual({ x: 0, y: 0 });
  });
});

describe("hasOverlappingNodes", () => {
  it.each([
    [[at("a", 0, 0), at("b", 199, 79)], true],
    [[at("a", 0, 0), at("b", 200, 0)], false],
    [[at("a", 0, 0), at("b", 0, 80)], false],
    [[at("a", 0, 0)], false],
  ])("%j -> %s", (nodes, expected) => expect(hasOverlappingNodes(nodes)).toBe(expected));
});

describe("buildSaveBody", () => {
  const org: OrgRecord = { id: "o", name: "团队", description: "d", status: "dormant", nodes: [], edges: [] };

  it("fills defaults and takes positions and ends from the canvas", () => {
    const node = toCanvasNode(newNode("A", "", { id: "n1" }));
    const edge = toCanvasEdge({ id: "e1", source: "n1", target: "n2" } as never);
    const body = buildSaveBody(org, [{ ...node, position: { x: 40, y: 60 } }], [{ ...edge, source: "n2", target: "n1" }]);
    expect(body.user_persona).toEqual({ title: "负责人", display_name: "", description: "" });
    expect(body.operation_mode).toBe("command");
    expect(body.core_business).toBe("");
    expect(body.nodes[0].position).toEqual({ x: 40, y: 60 });
    expect(body.edges[0]).toEqual({
      id: "e1",
      source: "n2",
      target: "n1",
      edge_type: "hierarchy",
      label: "",
      bidirectional: true,
      priority: 0,
      bandwidth_limit: 60,
    });
  });
});

describe("exportFileName", () => {
  it("replaces white space runs and slashes and keeps 30 characters", () => {
    expect(exportFileName("my  org/a\\b")).toBe("my_org_a_b.json");
    expect(exportFileName("研".repeat(40))).toBe("研".repeat(30) + ".json");
  });
});

describe("presets", () => {
  it.each([
    ["DevOps 工程师", ["filesystem", "memory"]],
    ["市场运营经理", ["research", "planning", "memory"]],
    ["CTO", ["research", "planning", "filesystem", "memory"]],
    ["UI 设计师", ["browser", "filesystem"]],
    ["SEO 专员", ["research", "memory"]],
    ["会计", ["research", "memory"]],
  ])("recommendNodeTools(%s)", (title, tools) => expect(recommendNodeTools(title)).toEqual(tools));

  it("builds the role skeleton with the fallbacks", () => {
    const text = buildRolePrompt("", "", "");
    expect(text.split("\n")).toEqual([
      "你是一位经验丰富的专业人员。",
      "",
      "## 核心职责",
      "- 待定义",
      "",
      "## 工作风格",
      "- 沟通简洁高效，结论先行",
      "- 重要决策写入组织黑板",
      "- 主动向上级汇报进展",
      "",
      "## 专业背景",
      "请在此描述角色的专业背景、经验和能力特长",
    ]);
  });

  it("gives every brief four sections", () => {
    for (const template of CORE_BUSINESS_TEMPLATES) {
      const sections = template.text.split("\n\n");
      expect(sections).toHaveLength(4);
      expect(sections[3].startsWith("## 主动运营要求\n负责人需持续推进：")).toBe(true);
    }
  });

  it("restores the default title when another persona field is edited", () => {
    const cleared = { title: "", display_name: "老王", description: "" };
    expect(editPersona(cleared, { description: "x" })).toEqual({ title: "负责人", display_name: "老王", description: "x" });
  });

  it("reads localised skill texts: Chinese, else English, else the fallback", () => {
    expect(localText({ en: "Search" }, "search")).toBe("Search");
    expect(localText({ zh: "搜索", en: "Search" }, "search")).toBe("搜索");
    expect(localText("纯文本", "x")).toBe("纯文本");
    expect(localText(undefined, "x")).toBe("x");
  });
});
