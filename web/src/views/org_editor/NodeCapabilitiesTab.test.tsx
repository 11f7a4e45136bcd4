import { describe, expect, it, vi } from "vitest";
import { render, screen } from "@testing-library/react";
import type { Read } from "../../ui/useRead";
import { NodeCapabilitiesTab } from "./NodeCapabilitiesTab";
import { newNode } from "./orgModel";
import { initI18n } from "../../i18n";

initI18n("zh");

function readOf<T>(data: T | undefined, failed: boolean): Read<T> {
  return { data, failed, error: failed ? new TypeError("Failed to fetch") : null, loading: false, reload: vi.fn(), setData: vi.fn(), edited: vi.fn() };
}

const SERVERS = [
  { name: "web", status: "connected" },
  { name: "fs", status: "disconnected" },
];
const SKILLS = [{ name: "web" }, { name: "fs" }];

describe("what a node chose from the server and skill lists", () => {
  it.each([
    ["read", [], "已选 0 个"],
    ["read", ["web"], "已选 1 个"],
    ["failed", ["web", "fs"], "已选 2 个：web、fs"],
    ["failed", [], null],
    ["not read yet", [], null],
  ])("under a list %s, with the node's choice %j, says %s", (state, chosen, said) => {
    const lists = state === "read";
    render(
      <NodeCapabilitiesTab
        node={newNode("CTO", "", { id: "n1", mcp_servers: chosen, skills: chosen })}
        servers={readOf(lists ? SERVERS : undefined, state === "failed")}
        skills={readOf(lists ? SKILLS : undefined, state === "failed")}
        onPatch={vi.fn()}
      />,
    );
    for (const heading of ["MCP 服务器", "技能"]) {
      const group = screen.getByRole("group", { name: heading });
      const count = [...group.querySelectorAll("p")].map((line) => line.textContent).filter((text) => text?.startsWith("已选"));
      // without the list, a count alone would read as what is available
      expect(count).toEqual(said === null ? [] : [said]);
    }
  });
});
