import { describe, expect, it } from "vitest";
import { buildHashRoute, CONFIG_STEPS, parseHashRoute, VIEW_IDS, VIEW_ROUTES } from "./routes";
import { deriveWorkspaceId } from "../app/workspaceId";

describe("hash routes", () => {
  it.each([
    ["chat", "#/chat"],
    ["im", "#/im"],
    ["skills", "#/skills"],
    ["mcp", "#/mcp"],
    ["scheduler", "#/scheduler"],
    ["memory", "#/memory"],
    ["status", "#/status"],
    ["token_stats", "#/token-stats"],
    ["identity", "#/identity"],
    ["dashboard", "#/dashboard"],
    ["org_editor", "#/org-editor"],
    ["agent_manager", "#/agent-manager"],
    ["agent_store", "#/agent-store"],
    ["skill_store", "#/skill-store"],
    ["wizard", "#/wizard"],
    ["docs", "#/docs"],
    ["security", "#/security"],
  ] as const)("%s is reached by %s and back", (view, hash) => {
    expect(buildHashRoute(view)).toBe(hash);
    expect(parseHashRoute(hash)).toEqual({ view });
    expect(parseHashRoute(hash.slice(1))).toEqual({ view });
    expect(parseHashRoute(hash.replace("#/", "#"))).toEqual({ view });
  });

  it("gives every routed view exactly one route, and none to plugins and onboarding", () => {
    const routed = VIEW_IDS.filter((view) => VIEW_ROUTES[view]);
    expect(routed).toHaveLength(17);
    expect(new Set(routed.map((view) => VIEW_ROUTES[view])).size).toBe(17);
    expect(buildHashRoute("plugins")).toBe("");
    expect(buildHashRoute("onboarding")).toBe("");
  });

  it.each(CONFIG_STEPS)("opens the configuration view at step %s", (step) => {
    expect(parseHashRoute(`#/config/${step}`)).toEqual({ view: "wizard", step });
    expect(buildHashRoute("wizard", step)).toBe(`#/config/${step}`);
  });

  it.each(["", "#", "#/", "#/config/unknown", "#/config/", "#/plugins", "#/onboarding", "#/CHAT", "#/chat/x", "#/token_stats"])(
    "gives nothing for %j",
    (hash) => {
      expect(parseHashRoute(hash)).toBeNull();
    },
  );
});

describe("quick-create workspace id", () => {
  it.each([
    ["  My Team: Alpha! ", "my_team__alpha"],
    ["Research-Lab_2", "research-lab_2"],
    ["__Trim__", "trim"],
    ["Überblick", "berblick"],
    ["a".repeat(40), "a".repeat(32)],
  ])("%j becomes %j", (name, id) => {
    expect(deriveWorkspaceId(name)).toBe(id);
  });

  it.each(["!!!", "工作区", "___", "-_-"])("%j has no letter or digit and becomes ws_<time>", (name) => {
    expect(deriveWorkspaceId(name, () => 1700000000123)).toBe("ws_1700000000123");
  });
});
