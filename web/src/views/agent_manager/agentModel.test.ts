import { describe, expect, it } from "vitest";
import { categoryIdFor, exportFileName, isValidAgentId, slugify } from "./agentModel";

describe("agent text rules", () => {
  it.each([
    ["C", "c"],
    ["Crème Brûlée  Bot!", "creme-brulee-bot"],
    ["--Hello--World--", "hello-world"],
    ["代理", "custom-agent"],
    ["a".repeat(40), "a".repeat(32)],
  ])("slug of %j is %j", (name, slug) => expect(slugify(name)).toBe(slug));

  it.each([
    ["my-agent_2", true],
    ["a".repeat(64), true],
    ["a".repeat(65), false],
    ["My-agent", false],
    ["", false],
    ["a b", false],
  ])("id %j valid: %s", (id, valid) => expect(isValidAgentId(id)).toBe(valid));

  it("derives category ids from Latin labels and falls back to a time id", () => {
    expect(categoryIdFor("  Data & AI ")).toBe("data-ai");
    expect(categoryIdFor("数据分析", 1700000000000)).toBe("cat-1700000000000");
    expect(categoryIdFor("2024 plans", 5)).toBe("cat-5");
  });

  it("names single and batch export files", () => {
    expect(exportFileName(["coder"])).toBe("coder.json");
    expect(exportFileName(["a", "b"])).toBe("agents_batch_2.json");
  });
});
