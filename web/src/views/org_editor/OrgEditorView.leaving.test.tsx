// Leaving the organisation editor (another view, a switch of server or workspace) saves what the
// user edited and nothing else. The organisation has nodes, one reported busy with its task as
// read; live mode adds the statistics' runtime to the cards and the socket sets a node's status
// and task: none of that is an edit, so an organisation only looked at sends nothing, and one
// edit sends the editable record alone, to the server it was read from.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { createElement } from "react";
import { initI18n } from "../../i18n";
import { answersThrough, handAnswered, type HandAnswered } from "../../test/handAnswered";
import { runningViewProps } from "../../test/viewProps";
import { WEB_PLATFORM_INFO } from "../../api/types";
import OrgEditorView from "./OrgEditorView";
import { FakeSocket } from "./testSocket";

const page = vi.hoisted(() => ({ toastError: vi.fn() }));
vi.mock("../../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../platform")>()),
  toastError: page.toastError,
}));

// jsdom lays nothing out; the canvas only needs the observer to exist.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;

initI18n("zh");

const A = "http://a.test:18900";
const B = "http://b.test:18900";

// a node as the backend keeps it: the fields this page edits and some it only passes on
const node = (id: string, title: string, y: number, extra: Record<string, unknown> = {}) => ({
  id,
  role_title: title,
  department: "技术部",
  position: { x: 0, y },
  status: "idle",
  role_goal: "",
  level: 1,
  external_tools: ["research"],
  mcp_servers: [],
  skills_mode: "all",
  frozen_by: null,
  ...extra,
});

const EDGES = [
  { id: "e1", source: "n1", target: "n2", edge_type: "hierarchy", label: "", bidirectional: true, priority: 0, bandwidth_limit: 60 },
];
// the backend reports n2 busy with its task: a runtime field, read but never the user's
const RECORD = {
  id: "o1",
  name: "研发团队",
  description: "两个岗位",
  status: "active",
  operation_mode: "command",
  core_business: "",
  user_persona: { title: "负责人", display_name: "", description: "" },
  heartbeat_enabled: true,
  heartbeat_interval_s: 1800,
  standup_enabled: false,
  // n2 as read carries the backend's runtime too
  nodes: [node("n1", "CTO", 0), node("n2", "开发", 300, { status: "busy", current_task: "写代码", _runtime: { idle_seconds: 0, pending_messages: 3 } })],
  edges: EDGES,
};
const STATS = {
  health: "warning",
  node_count: 2,
  per_node: [
    { id: "n1", status: "idle", idle_seconds: 7300, pending_messages: 2 },
    { id: "n2", status: "busy", current_task: "写代码", idle_seconds: 0, pending_messages: 0 },
  ],
  anomalies: [{ node_id: "n2", message: "等待太久" }],
};

let refuse: Error | null;
function route(method: string, url: URL): unknown {
  // a save that does not reach its server: no answer
  if (method === "PUT") return refuse ? undefined : { ok: true };
  if (method !== "GET") return { ok: true };
  const answers: Record<string, unknown> = {
    "/api/orgs": [{ id: "o1", name: RECORD.name, node_count: 2, status: "active" }],
    "/api/orgs/templates": [],
    "/api/orgs/o1": RECORD,
    "/api/orgs/o1/stats": STATS,
    "/api/orgs/o1/events": [],
    "/api/orgs/o1/memory": [],
    "/api/orgs/o1/nodes/n1/schedules": [],
    "/api/orgs/o1/nodes/n1/thinking": { timeline: [] },
    "/api/mcp/servers": { servers: [] },
    "/api/skills": { skills: [] },
    "/api/agents/profiles": { profiles: [] },
  };
  return url.pathname in answers ? answers[url.pathname] : {};
}

let backend: HandAnswered;
beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  refuse = null;
  backend = handAnswered(route);
  // ... which fails as the transport says it, in its own English
  const answered = globalThis.fetch;
  vi.stubGlobal("fetch", (input: string, init?: RequestInit) => answered(input, init).catch((error: unknown) => Promise.reject(refuse ?? error)));
  vi.stubGlobal("WebSocket", FakeSocket);
  page.toastError.mockReset();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const viewAt = (base: string, workspace: string) =>
  createElement(OrgEditorView, runningViewProps(base, { currentWorkspaceId: workspace, platformInfo: WEB_PLATFORM_INFO, workspaces: [] }));

const card = (id: string) => screen.getByTestId(`org-node-${id}`);
const saves = () => backend.sent.filter((request) => request.method === "PUT");

/**
 * The organisation open at A with live mode's news on its cards, looked at the ways that start a
 * save: a node selected, the empty canvas clicked, the board shown and left, the save falling due.
 */
async function lookedAt() {
  const view = render(viewAt(A, "w1"));
  await answersThrough();
  fireEvent.click(screen.getByText("研发团队"));
  await answersThrough();
  // the statistics' runtime: n1's pending messages, n2's anomaly
  expect(within(card("n1")).getByText("2", { selector: ".org-count" })).toBeInTheDocument();
  expect(card("n2")).toHaveTextContent("等待太久");
  FakeSocket.last!.feed("org:node_status", { org_id: "o1", node_id: "n1", status: "busy", current_task: "评审方案" });
  expect(within(card("n1")).getByText("评审方案")).toBeInTheDocument();

  fireEvent.click(card("n1"));
  await answersThrough();
  expect(screen.getByRole("tab", { name: "概览" })).toBeInTheDocument();
  fireEvent.click(document.querySelector(".react-flow__pane")!);
  fireEvent.click(screen.getByRole("tab", { name: "看板" }));
  fireEvent.click(screen.getByRole("tab", { name: "编排" }));
  await act(() => vi.advanceTimersByTimeAsync(1000));
  await answersThrough();
  return view;
}

async function editGoal() {
  fireEvent.click(card("n1"));
  fireEvent.change(screen.getByRole("textbox", { name: /岗位目标/ }), { target: { value: "带好团队" } });
}

const LEAVES: [string, (view: ReturnType<typeof render>) => void][] = [
  ["another view is opened", (view) => view.unmount()],
  ["the page goes to another server", (view) => view.rerender(viewAt(B, "w1"))],
  ["the page goes to another workspace of the same server", (view) => view.rerender(viewAt(A, "w2"))],
];

describe("leaving the organisation editor", () => {
  it.each(LEAVES)("sends nothing for an organisation only looked at, when %s", async (_name, leave) => {
    const view = await lookedAt();
    act(() => leave(view));
    await answersThrough();
    expect(saves()).toEqual([]);
  });

  it.each(LEAVES)("sends the one edit as the editable record alone, to where it was read, when %s", async (_name, leave) => {
    const view = await lookedAt();
    expect(saves()).toEqual([]);
    await editGoal();
    act(() => leave(view));
    await answersThrough();

    expect(saves().map((request) => request.url)).toEqual([`${A}/api/orgs/o1`]);
    const { id: _id, status: _status, nodes, ...settings } = RECORD;
    expect(JSON.parse(saves()[0].body)).toEqual({
      ...settings,
      // the nodes as read, with the edit: statuses as read, no task, no runtime
      nodes: [{ ...nodes[0], role_goal: "带好团队" }, node("n2", "开发", 300, { status: "busy" })],
    });
  });

  it.each([
    ["the browser's", new TypeError("Failed to fetch")],
    [
      "the desktop relay's",
      new Error("HTTP PUT failed (http://a.test:18900/api/orgs/o1): Failed to connect to a.test port 18900 after 0 ms: Couldn't connect to server"),
    ],
  ])("tells a save on leaving that did not reach its server in the user's words, not %s", async (_name, failure) => {
    refuse = failure;
    const view = await lookedAt();
    await editGoal();
    act(() => view.unmount());
    await answersThrough();
    expect(saves()).toHaveLength(1);
    expect(page.toastError).toHaveBeenCalledWith("组织「研发团队」的修改未能保存", {
      description: "无法连接到服务，请确认服务正在运行后重试。",
    });
  });
});
