import { afterEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { countedLabel, editorSocketUrl, healthPercent, idleAgo, idleChip, runtimeOverlay, uptimeText } from "./liveModel";
import { useOrgLive } from "./useOrgLive";
import type { OrgRecord } from "./orgModel";

afterEach(() => vi.useRealTimers());

const org = { id: "o1", name: "x", description: "", status: "active", nodes: [], edges: [] } as OrgRecord;
const edges = [{ id: "e1", source: "a", target: "b" }] as never;

describe("line flashes", () => {
  it("keeps a line lit until 5 s after the second of two flashes 3 s apart", () => {
    vi.useFakeTimers();
    const { result } = renderHook(() =>
      useOrgLive({ apiBaseUrl: "http://h", org, live: false, edges, patchOrg: vi.fn(), onBlackboardUpdate: vi.fn() }),
    );
    const message = JSON.stringify({ event: "org:escalation", data: { org_id: "o1", from_node: "b", to_node: "a" } });
    act(() => result.current.onMessage(message));
    act(() => vi.advanceTimersByTime(3000));
    act(() => result.current.onMessage(message));
    act(() => vi.advanceTimersByTime(2500));
    expect(result.current.flashes.e1?.color).toBe("var(--danger)");
    act(() => vi.advanceTimersByTime(2500));
    expect(result.current.flashes.e1).toBeUndefined();
    expect(result.current.counts.e1).toBe(2);
  });
});

describe("live rules", () => {
  it("turns the backend address into the socket address", () => {
    expect(editorSocketUrl("https://host:1")).toBe("wss://host:1/ws");
    expect(editorSocketUrl("http://127.0.0.1:18900")).toBe("ws://127.0.0.1:18900/ws");
  });

  it("labels counted lines and builds the overlay only from full answers, with the last anomaly of a node", () => {
    expect([countedLabel("审批", 3), countedLabel("", 1), countedLabel("审批", 0)]).toEqual(["审批 (3)", "(1)", "审批"]);
    expect(runtimeOverlay({ per_node: [] })).toBeNull();
    const overlay = runtimeOverlay({
      per_node: [{ id: "a", idle_seconds: 90, pending_messages: 2 }],
      anomalies: [
        { node_id: "a", message: "卡住" },
        { node_id: "a", message: "超时" },
      ],
    });
    expect(overlay?.get("a")).toMatchObject({ idle_seconds: 90, pending_messages: 2, anomaly: "超时" });
  });
});

describe("board texts", () => {
  it.each([
    [undefined, "--"],
    [0, "--"],
    [59, "0分"],
    [3700, "1时 1分"],
    [90000, "1天 1时"],
  ])("uptime %s -> %s", (seconds, text) => expect(uptimeText(seconds)).toBe(text));

  it("computes health from error nodes and the idle texts", () => {
    expect(healthPercent({ node_count: 4, node_stats: { error: 1 } })).toBe(75);
    expect([idleAgo(undefined), idleAgo(30), idleAgo(600), idleAgo(7200)]).toEqual(["--", "刚刚活动", "10分钟前", "2小时前"]);
    expect([idleChip(60), idleChip(61), idleChip(3600)]).toEqual([null, "1m", "1h"]);
  });
});
