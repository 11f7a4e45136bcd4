import { describe, expect, it } from "vitest";
import { orgTarget, progressLine } from "./orgCommand";

const orgs = [
  { id: "o1", name: "Research Team", icon: "🔬" },
  { id: "o2", name: "Ops", icon: "⚙️" },
];
const off = { on: false, orgId: null, nodeId: null };

describe("organisation commands", () => {
  it("addresses an organisation by part of its name and a node, sending only the text after the address", () => {
    expect(orgTarget("@org:Research/lead  find papers", orgs, off)).toEqual({ org: orgs[0], nodeId: "lead", content: "find papers" });
  });

  it("leaves an address that matches nothing to the chat while the mode is off", () => {
    expect(orgTarget("@org:nobody hello", orgs, off)).toBeNull();
    expect(orgTarget("plain text", orgs, off)).toBeNull();
  });

  it("sends any text to the chosen organisation and node while the mode is on", () => {
    expect(orgTarget("do it", orgs, { on: true, orgId: "o2", nodeId: "n1" })).toEqual({ org: orgs[1], nodeId: "n1", content: "do it" });
  });

  it("writes progress lines from the socket events", () => {
    expect(progressLine("org:node_status", { node_id: "a", status: "busy", current_task: "x".repeat(70) })).toBe(
      `🟢 **a** 开始处理：${"x".repeat(60)}`,
    );
    expect(progressLine("org:message", { from_node: "a", to_node: "b" })).toBe("💬 **a** → **b** 消息");
    expect(progressLine("org:unknown", {})).toBeNull();
  });
});
