import { describe, expect, it } from "vitest";
import { changedLines, displayName, estimateTokens, warningKey } from "./identityModel";

describe("identity editor rules", () => {
  it("estimates tokens from CJK and other characters", () => {
    expect(estimateTokens("中".repeat(300) + "a".repeat(400))).toBe(300);
    expect(estimateTokens("")).toBe(0);
    expect(estimateTokens("abcdef")).toBe(2);
  });

  it("counts lines on one side only, each occurrence, and ignores moved lines", () => {
    expect(changedLines("a\nb\nc", "c\na\nb")).toEqual({ added: 0, removed: 0 });
    expect(changedLines("a\nb", "a\nx\nx\nb")).toEqual({ added: 2, removed: 0 });
    expect(changedLines("a\nb\nb", "a")).toEqual({ added: 0, removed: 2 });
  });

  it.each([
    ["SOUL.md", "identity.soulWarning"],
    ["prompts/policies.md", "identity.policiesMdWarning"],
    ["runtime/agent.core.md", "identity.runtimeWarning"],
    ["personas/default.md", null],
  ])("warning of %s is %s", (name, key) => expect(warningKey(name)).toBe(key));

  it("shortens runtime and persona names", () => {
    expect(displayName("runtime/agent.core.md")).toBe("agent.core.md");
    expect(displayName("personas/default.md")).toBe("👤 default.md");
  });
});
