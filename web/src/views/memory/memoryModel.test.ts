import { describe, expect, it } from "vitest";
import { changeLanguage, initI18n } from "../../i18n";
import { reviewSummary } from "../../config/personas";
import { deleteOneMessage, formatCreated, parseScore, reviewProgressView } from "./memoryModel";
import { neighbours, nodeOpacity, nodeRadius, searchMatches, storedQuality, toGraphData, type GraphNode } from "./graphModel";

describe("memory display rules", () => {
  it("describes review progress while waiting, after batches and before any", () => {
    expect(reviewProgressView({ total_batches: 4, batch: 1, phase: "llm_calling" })).toMatchObject({
      text: "正在审查第 2/4 批",
      percent: 37.5,
      waiting: true,
    });
    expect(reviewProgressView({ total_batches: 4, batch: 4, processed: 40, total_memories: 40 })).toMatchObject({
      text: "已完成 4/4 批",
      bar: 100,
      count: "40/40 条记忆",
    });
    expect(reviewProgressView({ total_batches: 2, batch: 2, phase: "llm_calling" }).bar).toBe(100);
    expect(reviewProgressView({})).toMatchObject({ text: "准备中...", percent: 0, count: null });
  });

  it("formats times, scores and messages", async () => {
    const local = new Date(2026, 2, 5, 7, 4);
    expect(formatCreated(local.toISOString())).toBe("3/5 07:04");
    expect(formatCreated("")).toBe("-");
    expect(parseScore("")).toBe(0);
    expect(parseScore("0.75")).toBe(0.75);
    expect(deleteOneMessage("x".repeat(41))).toBe(`确定删除这条记忆？\n\n"${"x".repeat(40)}..."`);
    initI18n();
    await changeLanguage("zh");
    expect(reviewSummary({ deleted: 1, updated: 2, merged: 3, kept: 4, errors: 0 })).toBe("LLM 审查完成：删除 1，更新 2，合并 3，保留 4");
    expect(reviewSummary({ deleted: 0, updated: 0, merged: 0, kept: 0, errors: 2 })).toMatch(/，错误 2$/);
    await changeLanguage("en");
    expect(reviewSummary({ deleted: 1, updated: 2, merged: 3, kept: 4, errors: 2 })).toBe("LLM review done: 1 deleted, 2 updated, 3 merged, 4 kept, 2 errors");
  });
});

describe("memory graph rules", () => {
  const graph = toGraphData({
    nodes: [
      { id: "a", content: "Met Alice", node_type: "EVENT", importance: 0.62, entities: [{ name: "Alice" }] },
      { id: "b", content: "Chose Rust", node_type: "DECISION", importance: 0.1, project: "engine" },
      { id: "c", content: "x", node_type: "GOAL", importance: 1 },
    ],
    links: [
      { source: "a", target: "b", edge_type: "led_to", dimension: "causal" },
      { source: "c", target: "a", edge_type: "about", dimension: "entity", weight: 1 },
    ],
  });

  it("reads links with a default weight and finds neighbours whether ends are ids or nodes", () => {
    expect(graph.links[0].weight).toBe(0.5);
    expect(graph.meta).toEqual({ total_nodes: 3, total_edges: 2, mode: "" });
    const resolved = graph.links.map((link) => ({
      ...link,
      source: graph.nodes.find((node) => node.id === link.source) as GraphNode,
      target: graph.nodes.find((node) => node.id === link.target) as GraphNode,
    }));
    expect(neighbours(resolved, "a").map((entry) => entry.id)).toEqual(["b", "c"]);
    expect(neighbours(graph.links, "a", 1)).toEqual([{ id: "b", edgeType: "led_to", dimension: "causal" }]);
  });

  it("matches searches of two or more characters in content, project and entity names", () => {
    expect(searchMatches(graph.nodes, "a")).toBeNull();
    expect(searchMatches(graph.nodes, " AL ")).toEqual(new Set(["a"]));
    expect(searchMatches(graph.nodes, "engine")).toEqual(new Set(["b"]));
    expect(searchMatches(graph.nodes, "zzz")).toBeNull();
  });

  it("rounds radii to halves and dims nodes outside the focus", () => {
    expect(nodeRadius(0.62)).toBe(4);
    expect(nodeRadius(0.1)).toBe(2);
    const hovered = { id: "a", around: new Set(["b"]) };
    expect([nodeOpacity("b", hovered, null), nodeOpacity("c", hovered, null)]).toEqual([0.9, 0.1]);
    expect([nodeOpacity("a", null, new Set(["a"])), nodeOpacity("b", null, new Set(["a"])), nodeOpacity("b", null, null)]).toEqual([
      1, 0.08, 0.9,
    ]);
  });

  it("reads an unknown stored quality as high", () => {
    localStorage.setItem("memoryGraph3dQuality", "ultra");
    expect(storedQuality()).toBe("high");
    localStorage.setItem("memoryGraph3dQuality", "low");
    expect(storedQuality()).toBe("low");
  });
});
