import { describe, expect, it } from "vitest";
import { applyPipEvent, PIP_TEXT_LIMIT } from "./pipProgress";

describe("pip install progress", () => {
  it("keeps the latest stage with its percent clamped, and only the tail of the output", () => {
    let progress = applyPipEvent(null, { kind: "stage", stage: "升级 pip（best-effort）", percent: 40, text: null });
    progress = applyPipEvent(progress, { kind: "line", stage: null, percent: null, text: "a".repeat(PIP_TEXT_LIMIT) });
    progress = applyPipEvent(progress, { kind: "line", stage: null, percent: null, text: "tail" });
    progress = applyPipEvent(progress, { kind: "stage", stage: "完成", percent: 130, text: null });
    expect(progress.stage).toBe("完成");
    expect(progress.percent).toBe(100);
    expect(progress.text).toHaveLength(PIP_TEXT_LIMIT);
    expect(progress.text.endsWith("atail")).toBe(true);
    expect(applyPipEvent(progress, "garbage")).toBe(progress);
  });
});
