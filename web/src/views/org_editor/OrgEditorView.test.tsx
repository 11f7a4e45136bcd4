import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { initI18n } from "../../i18n";
import { serveDuringTests } from "../../test/serveDuringTests";
import type { ViewProps } from "../../services/AppServices";
import type { OrgCanvasProps } from "./OrgCanvas";
import type { OrgRecord } from "./orgModel";

const page = vi.hoisted(() => ({
  desktop: false,
  mobile: false,
  saveFileDialog: vi.fn(),
  writeTextFile: vi.fn(),
  openPopupWindow: vi.fn(),
}));
vi.mock("../../platform", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../../platform")>();
  return {
    ...actual,
    get IS_DESKTOP() {
      return page.desktop;
    },
    get IS_MOBILE_APP() {
      return page.mobile;
    },
    canOpenPopupWindow: () => !page.mobile,
    openPopupWindow: page.openPopupWindow,
    saveFileDialog: page.saveFileDialog,
    writeTextFile: page.writeTextFile,
  };
});

// The canvas library needs a layout engine; a stand-in exposes its callbacks as buttons.
const canvasEdges = vi.hoisted(() => [] as OrgCanvasProps["edges"][]);
vi.mock("./OrgCanvas", () => ({
  OrgCanvas: (props: OrgCanvasProps) => (
    <div data-testid="canvas" ref={() => void canvasEdges.push(props.edges)}>
      {props.nodes.map((node) => (
        <button key={node.id} type="button" onClick={() => props.onNodeClick(node.id)}>
          {`node ${node.data.role_title ?? node.id}`}
        </button>
      ))}
      {props.edges.map((edge) => (
        <span key={edge.id}>
          <button type="button" onClick={() => props.onReverseEdge(edge.id)}>
            {`reverse ${edge.id}`}
          </button>
          <button type="button" onClick={() => props.onEdgeClick(edge.id)}>
            {`edge ${edge.id}`}
          </button>
        </span>
      ))}
      <button type="button" onClick={props.onPaneClick}>
        pane
      </button>
      <button type="button" onClick={props.onAddNodeFromMenu}>
        menu add
      </button>
      <button type="button" onClick={() => props.onCopyNode("n1")}>
        copy n1
      </button>
      <button type="button" onClick={props.onPaste}>
        paste
      </button>
      <button type="button" onClick={props.onOpenAddDialog}>
        节点
      </button>
    </div>
  ),
}));

import OrgEditorView from "./OrgEditorView";
import { FakeSocket } from "./testSocket";



const BASE = "http://127.0.0.1:18900";
const node = (id: string, title: string, x: number, y: number) => ({
  id,
  role_title: title,
  role_goal: "",
  role_backstory: "",
  agent_source: "local",
  agent_profile_id: null,
  position: { x, y },
  level: 0,
  department: "",
  custom_prompt: "",
  external_tools: [],
  mcp_servers: [],
  skills: [],
  max_concurrent_tasks: 1,
  timeout_s: 300,
  status: "idle",
});
let record: OrgRecord;
let orgs: { id: string; name: string; node_count: number; status: string }[];
const requests: { method: string; path: string; body?: unknown }[] = [];
const putMade: Array<() => void> = [];
/** Resolves at the next PUT the page makes. */
const nextPut = () => new Promise<void>((resolve) => putMade.push(resolve));

initI18n("zh");

const server = serveDuringTests(
  http.post("*/api/logs/frontend", () => new HttpResponse(null, { status: 204 })),
  http.get(`${BASE}/api/orgs`, () => HttpResponse.json(orgs)),
  http.get(`${BASE}/api/orgs/templates`, () => HttpResponse.json([{ id: "t1", name: "软件团队", node_count: 4 }])),
  http.get(`${BASE}/api/mcp/servers`, () => HttpResponse.json({ servers: [{ name: "web", status: "connected" }] })),
  http.get(`${BASE}/api/skills`, () => HttpResponse.json({ skills: [] })),
  http.get(`${BASE}/api/agents/profiles`, () => HttpResponse.json({ profiles: [] })),
  http.get(`${BASE}/api/orgs/:id`, () => HttpResponse.json(record)),
  http.get(`${BASE}/api/sessions/:id/history`, () => HttpResponse.json({ messages: [] })),
  http.get(`${BASE}/api/orgs/:id/projects`, () => HttpResponse.json([])),
  http.get(`${BASE}/api/orgs/:id/nodes/:node/tasks`, () => HttpResponse.json({ assigned: [], delegated: [] })),
  http.all(`${BASE}/api/orgs/*`, async ({ request }) => {
    // Recorded when the call is made, before its body is read.
    const entry: (typeof requests)[number] = { method: request.method, path: new URL(request.url).pathname };
    requests.push(entry);
    if (entry.method === "PUT") putMade.splice(0).forEach((resolve) => resolve());
    const text = await request.text();
    const type = request.headers.get("content-type") ?? "";
    entry.body = text && type.includes("json") ? JSON.parse(text) : undefined;
    if (request.url.endsWith("/avatars/upload")) return HttpResponse.json({ url: "/avatars/x.png" });
    return HttpResponse.json({ ok: true });
  }),
);

beforeEach(() => {
  putMade.length = 0;
  // after the request mock has installed its own socket class
  vi.stubGlobal("WebSocket", FakeSocket);
  FakeSocket.last = null;
  page.desktop = false;
  page.mobile = false;
  page.saveFileDialog.mockReset();
  page.openPopupWindow.mockReset();
  requests.length = 0;
  orgs = [
    { id: "o1", name: "研发团队", node_count: 2, status: "dormant" },
    { id: "o2", name: "内容团队", node_count: 0, status: "dormant" },
  ];
  // both nodes overlap, so loading lays them out
  record = {
    id: "o1",
    name: "研发团队",
    description: "",
    status: "dormant",
    nodes: [node("n1", "CTO", 0, 0), node("n2", "开发", 10, 10)] as never,
    edges: [{ id: "e1", source: "n1", target: "n2", edge_type: "hierarchy", label: "", bidirectional: true, priority: 0, bandwidth_limit: 60 }],
  };
});
afterEach(() => server.resetHandlers());

function renderView(props: Partial<ViewProps> = {}) {
  const askConfirm = vi.fn();
  render(<OrgEditorView {...({ serviceRunning: true, visible: true, apiBaseUrl: BASE, askConfirm, ...props } as unknown as ViewProps)} />);
  return { askConfirm };
}

async function openOrg(name = "研发团队") {
  renderView();
  fireEvent.click(await screen.findByText(name));
  await screen.findByRole("button", { name: "保存" });
}

const puts = () => requests.filter((request) => request.method === "PUT");

/** A real change saved after a Save that should have sent nothing: its PUT must be the only one. */
async function expectOnlyTheNextSave() {
  fireEvent.click(screen.getByText("reverse e1"));
  fireEvent.click(screen.getByRole("button", { name: "保存" }));
  await screen.findByText(/保存成功/);
  expect(puts()).toHaveLength(1);
  expect((puts()[0].body as { edges: { source: string }[] }).edges[0].source).toBe("n2");
}

/** The socket live mode opens for the loaded organisation (it opens in an effect, after the first paint). */
const liveSocket = () =>
  waitFor(() => {
    if (!FakeSocket.last) throw new Error("no socket opened yet");
    return FakeSocket.last;
  });

describe("OrgEditorView", () => {
  it("shows only the offline line while the service is down", () => {
    renderView({ serviceRunning: false });
    expect(screen.getByText("后端服务未启动，请启动后再进行使用")).toBeInTheDocument();
    expect(screen.queryByText("新建空白组织")).toBeNull();
  });

  it.each([
    ["an object", { orgs: [] }],
    ["a list of non-objects", [1, "研发团队", null]],
    ["a list of lists", [["o1", "研发团队", 2, "dormant"]]],
  ])("shows %s in place of the list as a failed read, not as no organisations, and reads again", async (_name, answer) => {
    const good = orgs;
    orgs = answer as never;
    renderView();
    const alert = await screen.findByRole("alert");
    expect(screen.queryByText("暂无组织，点击上方创建")).toBeNull();
    orgs = good;
    fireEvent.click(within(alert).getByRole("button"));
    expect(await screen.findByText("研发团队")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("saves nothing after a load with layout, then sends the layout with the next real change", async () => {
    await openOrg();
    fireEvent.click(screen.getByRole("button", { name: "保存" }));
    expect(screen.queryByRole("status")).toBeNull();

    await expectOnlyTheNextSave();
    const body = puts()[0].body as { nodes: { position: unknown }[]; edges: { source: string; target: string }[] };
    expect(puts()[0].path).toBe("/api/orgs/o1");
    expect(body.edges[0]).toMatchObject({ source: "n2", target: "n1" });
    // n2 became the root after the reversal, but the positions sent are the load-time layout
    expect(body.nodes.map((entry) => entry.position)).toEqual([
      { x: 0, y: 0 },
      { x: 0, y: 180 },
    ]);
  });

  it("saves nothing when Save is clicked the moment the loaded organisation appears", async () => {
    renderView();
    // clicks as soon as the button is in the page, before React has run the load's effects
    const clickOnArrival = new MutationObserver(() => {
      const button = screen.queryByRole("button", { name: "保存" });
      if (!button) return;
      clickOnArrival.disconnect();
      fireEvent.click(button);
    });
    clickOnArrival.observe(document.body, { childList: true, subtree: true });
    fireEvent.click(await screen.findByText("研发团队"));
    await screen.findByRole("button", { name: "保存" });
    await expectOnlyTheNextSave();
  });

  it("gives a dialog node a 300 s time-out and a canvas-menu node 0", async () => {
    await openOrg();
    fireEvent.click(screen.getByRole("button", { name: "节点" }));
    fireEvent.change(screen.getByPlaceholderText("例如：产品经理"), { target: { value: "  测试  " } });
    fireEvent.keyDown(screen.getByPlaceholderText("例如：产品经理"), { key: "Enter" });
    fireEvent.click(screen.getByText("menu add"));
    fireEvent.click(screen.getByRole("button", { name: "保存" }));
    await screen.findByText(/保存成功/);
    const sent = (puts()[0].body as { nodes: { role_title: string; timeout_s: number }[] }).nodes;
    expect(sent.slice(2).map((entry) => [entry.role_title, entry.timeout_s])).toEqual([
      ["测试", 300],
      ["新节点", 0],
    ]);
  });

  it.each([
    ["the add dialog", () => {
      fireEvent.click(screen.getByRole("button", { name: "节点" }));
      fireEvent.change(screen.getByPlaceholderText("例如：产品经理"), { target: { value: "测试" } });
      fireEvent.click(screen.getByRole("button", { name: "添加" }));
    }],
    ["the canvas menu", () => fireEvent.click(screen.getByText("menu add"))],
    ["a paste of a copied node", () => fireEvent.click(screen.getByText("paste"))],
  ])("gives each node added by %s an id of its own and a place where it covers no other", async (_name, add) => {
    await openOrg();
    fireEvent.click(screen.getByText("copy n1"));
    // both within one millisecond
    const clock = vi.spyOn(Date, "now").mockReturnValue(1_750_000_000_000);
    onTestFinished(() => clock.mockRestore());
    add();
    add();
    fireEvent.click(screen.getByRole("button", { name: "保存" }));
    await screen.findByText(/保存成功/);
    const sent = (puts()[0].body as { nodes: { id: string; position: { x: number; y: number } }[] }).nodes;
    expect(new Set(sent.map((entry) => entry.id)).size).toBe(4);
    const placed = sent.map((entry) => entry.position);
    // a card is at most 220 px wide and 100 px high
    const covering = placed.flatMap((a, i) =>
      placed.slice(i + 1).filter((b) => Math.abs(a.x - b.x) < 220 && Math.abs(a.y - b.y) < 100).map((b) => [a, b]),
    );
    expect(covering).toEqual([]);
  });

  it("empties the editor when the selected organisation is deleted, and keeps it for another", async () => {
    await openOrg();
    const [, secondBin] = screen.getAllByRole("button", { name: "删除组织" });
    fireEvent.click(secondBin);
    fireEvent.click(screen.getByRole("button", { name: "删除" }));
    await waitFor(() => expect(requests.some((request) => request.method === "DELETE" && request.path === "/api/orgs/o2")).toBe(true));
    expect(screen.getByRole("button", { name: "保存" })).toBeInTheDocument();

    fireEvent.click(screen.getAllByRole("button", { name: "删除组织" })[0]);
    fireEvent.click(screen.getByRole("button", { name: "删除" }));
    await screen.findByText("选择或创建一个组织开始编排");
  });

  it("does nothing when the desktop save dialog is cancelled", async () => {
    page.desktop = true;
    page.saveFileDialog.mockResolvedValue(null);
    await openOrg();
    fireEvent.click(screen.getByRole("button", { name: "组织设置" }));
    fireEvent.click(screen.getByRole("button", { name: "导出配置" }));
    await waitFor(() => expect(page.saveFileDialog).toHaveBeenCalled());
    expect(page.saveFileDialog.mock.calls[0][0]).toMatchObject({ title: "导出组织配置", defaultPath: "研发团队.json" });
    await act(async () => undefined);
    expect(requests.filter((request) => request.path.endsWith("/export"))).toHaveLength(0);
  });

  it("writes the export to the chosen path in the desktop shell", async () => {
    page.desktop = true;
    page.saveFileDialog.mockResolvedValue("/tmp/org.json");
    await openOrg();
    fireEvent.click(screen.getByRole("button", { name: "组织设置" }));
    fireEvent.click(screen.getByRole("button", { name: "导出配置" }));
    await screen.findByText(/组织已导出到: \/tmp\/org.json/);
    expect(page.writeTextFile).toHaveBeenCalledWith("/tmp/org.json", JSON.stringify({ ok: true }, null, 2));
  });

  it("tells a file the desktop shell could not write as the shell says it, not as a service out of reach", async () => {
    page.desktop = true;
    page.saveFileDialog.mockResolvedValue("/tmp/org.json");
    page.writeTextFile.mockRejectedValueOnce(new Error("Permission denied: /tmp/org.json"));
    await openOrg();
    fireEvent.click(screen.getByRole("button", { name: "组织设置" }));
    fireEvent.click(screen.getByRole("button", { name: "导出配置" }));
    expect(await screen.findByText("⚠ Permission denied: /tmp/org.json")).toBeInTheDocument();
  });

  it("opens the separate window at this route from a button drawn as an icon, not a glyph a font may lack", async () => {
    await openOrg();
    const button = screen.getByRole("button", { name: "在独立窗口中打开" });
    expect(button.querySelector("svg")).not.toBeNull();
    expect(button).toHaveTextContent(/^$/);
    fireEvent.click(button);
    expect(page.openPopupWindow).toHaveBeenCalledWith(expect.stringMatching(/#\/org-editor$/), "org-editor-popup", {
      width: 1400,
      height: 900,
      title: "组织编排",
    });
  });

  it("has no separate-window button in the mobile shell", async () => {
    page.mobile = true;
    renderView();
    fireEvent.click(await screen.findByText("点击打开组织列表"));
    fireEvent.click(await screen.findByText("研发团队"));
    await screen.findByRole("button", { name: "保存" });
    expect(screen.queryByRole("button", { name: "在独立窗口中打开" })).toBeNull();
  });
});

describe("settings panel", () => {
  it("a reset empties the blackboard list", async () => {
    let notes = [{ id: "b1", memory_type: "fact", content: "旧的黑板记录", scope: "org", source_node: "n1" }];
    server.use(
      http.get(`${BASE}/api/orgs/o1/memory`, () => HttpResponse.json(notes)),
      http.post(`${BASE}/api/orgs/o1/reset`, () => {
        notes = [];
        return HttpResponse.json(record);
      }),
    );
    const { askConfirm } = renderView();
    fireEvent.click(await screen.findByText("研发团队"));
    await screen.findByRole("button", { name: "保存" });
    fireEvent.click(screen.getByRole("button", { name: "组织设置" }));
    await screen.findByText("旧的黑板记录");
    fireEvent.click(screen.getByRole("button", { name: "重置组织" }));
    act(() => (askConfirm.mock.calls[0][1] as () => void)());
    await screen.findByText(/组织已重置/);
    await waitFor(() => expect(screen.queryByText("旧的黑板记录")).toBeNull());
    expect(await within(screen.getByRole("region", { name: "组织黑板" })).findByText("暂无记录")).toBeInTheDocument();
  });
});

describe("live mode", () => {
  it("opens its socket at the backend's /ws and ignores another organisation's events", async () => {
    await openOrg();
    const socket = await liveSocket();
    expect(socket.url).toBe("ws://127.0.0.1:18900/ws");
    socket.feed("org:node_status", { org_id: "o2", node_id: "n1", status: "busy" });
    expect(screen.getByText("dormant")).toBeInTheDocument();
    expect(screen.queryByTestId("bell-dot")).toBeNull();
    socket.feed("org:node_status", { org_id: "o1", node_id: "n1", status: "busy", current_task: "评审" });
    expect(screen.getByText("active")).toBeInTheDocument();
    expect(screen.getByTestId("bell-dot")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "停止" }));
    await waitFor(() => expect(socket.closed).toBe(true));
  });

  it("counts messages on the joining line in either direction, and none without one", async () => {
    await openOrg();
    const socket = await liveSocket();
    socket.feed("org:message", { org_id: "o1", from_node: "n2", to_node: "n1" });
    socket.feed("org:task_delegated", { org_id: "o1", from_node: "n1", to_node: "n2" });
    socket.feed("org:message", { org_id: "o1", from_node: "n1", to_node: "ghost" });
    const shown = canvasEdges.at(-1)!;
    expect(shown.find((edge) => edge.id === "e1")?.label).toBe("(2)");
    expect(shown.find((edge) => edge.id === "e1")?.style).toMatchObject({ stroke: "var(--primary)", strokeWidth: 3 });
    // the count is only drawn: the saved line keeps its empty label
    fireEvent.click(screen.getByText("reverse e1"));
    fireEvent.click(screen.getByRole("button", { name: "保存" }));
    await screen.findByText(/保存成功/);
    expect((puts()[0].body as { edges: { label: string }[] }).edges[0].label).toBe("");
  });
});

describe("live feed", () => {
  it("lists busy nodes, task moves and anomalies, and opens a busy node on its tasks", async () => {
    server.use(
      http.get(`${BASE}/api/orgs/o1/stats`, () =>
        HttpResponse.json({
          health: "warning",
          total_tasks_completed: 4,
          per_node: [{ id: "n2", status: "busy", current_task: "写代码", plan_progress: { completed: 1, total: 4 } }],
          anomalies: [{ node_id: "n1", message: "等待太久" }],
          recent_tasks: [{ t: 1_700_000_000, type: "task_rejected", from: "n1", to: "n2", task: "x".repeat(45) }],
        }),
      ),
    );
    await openOrg();
    const feed = await screen.findByTestId("live-feed");
    expect(feed).toHaveTextContent("开发 写代码");
    expect(feed).toHaveTextContent("25%");
    expect(feed).toHaveTextContent(`↩️ 打回 CTO → 开发 ${"x".repeat(40)}…`);
    expect(feed).toHaveTextContent("⚠ CTO 等待太久");
    expect(screen.getByTestId("live-figures")).toHaveTextContent("✓4");
    fireEvent.click(within(feed).getByRole("button", { name: /开发/ }));
    expect(await screen.findByRole("tab", { name: "任务", selected: true })).toBeInTheDocument();
  });
});

describe("statistics board", () => {
  it("shows full health without nodes, the figures, and a card of a node not on the canvas only switches tabs", async () => {
    server.use(
      http.get(`${BASE}/api/orgs/o1/stats`, () =>
        HttpResponse.json({ node_count: 0, health: "mystery", per_node: [{ id: "ghost", role_title: "幽灵", status: "odd" }] }),
      ),
    );
    await openOrg();
    fireEvent.click(screen.getByRole("tab", { name: "看板" }));
    const board = await screen.findByTestId("stats-board");
    expect(within(board).getByTestId("health")).toHaveTextContent("100%");
    expect(board).toHaveTextContent("运行良好");
    expect(board).toHaveTextContent("✓ 一切正常");
    fireEvent.click(within(board).getByRole("button", { name: /幽灵/ }));
    expect(screen.queryByTestId("stats-board")).toBeNull();
    expect(screen.queryByRole("tab", { name: "概览" })).toBeNull();
  });
});

describe("view tabs", () => {
  it("shows the project board under 项目 and saves a pending change on the switch", async () => {
    await openOrg();
    fireEvent.click(screen.getByText("reverse e1"));
    const saved = nextPut();
    fireEvent.click(screen.getByRole("tab", { name: "项目" }));
    expect(await screen.findByText("暂无项目")).toBeInTheDocument();
    await saved;
    expect(puts()).toHaveLength(1);
    fireEvent.click(screen.getByRole("tab", { name: "编排" }));
    expect(screen.getByTestId("canvas").closest("[hidden]")).toBeNull();
  });
});

describe("console", () => {
  it("opens the organisation's console from the canvas button and keeps it while hidden", async () => {
    await openOrg();
    fireEvent.click(screen.getByRole("button", { name: "指挥台" }));
    expect(await screen.findByText("研发团队 · 指挥台")).toBeInTheDocument();
    fireEvent.change(screen.getByPlaceholderText("输入组织命令..."), { target: { value: "草稿" } });
    fireEvent.click(screen.getByRole("button", { name: "关闭" }));
    expect(screen.getByTestId("org-console").closest("[hidden]")).not.toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "指挥台" }));
    expect(screen.getByPlaceholderText("输入组织命令...")).toHaveValue("草稿");
  });

  it("offers a node's console only while live, also compact in the tab 任务", async () => {
    await openOrg();
    fireEvent.click(screen.getByRole("button", { name: "实况" }));
    fireEvent.click(screen.getByText("node CTO"));
    expect(screen.queryByRole("button", { name: "与该节点对话" })).toBeNull();
    fireEvent.click(screen.getByRole("tab", { name: "任务" }));
    expect(await screen.findByText("分配给我的任务")).toBeInTheDocument();
    expect(screen.queryByTestId("org-console")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "实况" }));
    expect(await screen.findByPlaceholderText("输入指令...")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "与该节点对话" }));
    expect(await screen.findByText("对话 · CTO")).toBeInTheDocument();
  });
});

describe("import", () => {
  it("posts the file, names the organisation and opens it; the same file can be picked again", async () => {
    server.use(
      http.post(`${BASE}/api/orgs/import`, async ({ request }) => {
        const form = await request.formData();
        requests.push({ method: "POST", path: "/api/orgs/import", body: await (form.get("file") as File).text() });
        return HttpResponse.json({ organization: { id: "o1", name: "研发团队" } });
      }),
    );
    renderView();
    await screen.findByText("研发团队");
    const input = screen.getByTestId("list-import-file") as HTMLInputElement;
    fireEvent.change(input, { target: { files: [new File(["{\"org\":1}"], "team.morvin-org")] } });
    await screen.findByText(/组织「研发团队」导入成功/);
    expect(requests).toContainEqual({ method: "POST", path: "/api/orgs/import", body: '{"org":1}' });
    await screen.findByRole("button", { name: "保存" });
    expect(input.value).toBe("");
  });

  it("says a failed import was not done, in the service's words", async () => {
    server.use(http.post(`${BASE}/api/orgs/import`, () => new HttpResponse("bad file", { status: 400 })));
    renderView();
    await screen.findByText("研发团队");
    fireEvent.change(screen.getByTestId("list-import-file"), { target: { files: [new File(["x"], "a.json")] } });
    await screen.findByText(/bad file/);
    expect(screen.queryByText(/HTTP 400/)).toBeNull();
  });
});

describe("node panel", () => {
  async function openNode(title = "CTO") {
    await openOrg();
    fireEvent.click(screen.getByText(`node ${title}`));
    await screen.findByRole("tab", { name: "概览" });
  }

  async function savedNode() {
    fireEvent.click(screen.getByRole("button", { name: "保存" }));
    await screen.findByText(/保存成功/);
    return (puts()[0].body as { nodes: Record<string, unknown>[] }).nodes[0];
  }

  it("stores the fallbacks of emptied or non-numeric fields and a bare reference", async () => {
    await openNode();
    fireEvent.change(screen.getByRole("spinbutton"), { target: { value: "x" } });
    fireEvent.change(screen.getByRole("combobox"), { target: { value: "ref" } });
    fireEvent.click(screen.getByRole("tab", { name: "能力" }));
    const [parallel, timeout] = screen.getAllByRole("spinbutton");
    fireEvent.change(parallel, { target: { value: "" } });
    fireEvent.change(timeout, { target: { value: "" } });
    expect(await savedNode()).toMatchObject({ level: 0, agent_source: "ref:", max_concurrent_tasks: 1, timeout_s: 300 });
  });

  it("warns about chosen servers without the mcp tool key until it is enabled", async () => {
    await openNode();
    fireEvent.click(screen.getByRole("tab", { name: "能力" }));
    fireEvent.click(await screen.findByRole("checkbox", { name: /web/ }));
    expect(screen.getByRole("alert")).toHaveTextContent('已选择 MCP 服务器但未启用"搜索"等工具类目中的 MCP 调用能力。');
    fireEvent.click(screen.getByRole("button", { name: "一键启用" }));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(await savedNode()).toMatchObject({ mcp_servers: ["web"], external_tools: ["mcp"] });
  });

  it("accepts an avatar of exactly 2 MiB and refuses one byte more without a request", async () => {
    const alert = vi.spyOn(window, "alert").mockImplementation(() => undefined);
    await openNode();
    const input = screen.getByTestId("avatar-file");
    const file = (size: number) => new File([new Uint8Array(size)], "a.png", { type: "image/png" });
    fireEvent.change(input, { target: { files: [file(2_097_153)] } });
    expect(alert).toHaveBeenCalledWith("图片不能超过 2MB");
    expect(requests.filter((request) => request.path.endsWith("/avatars/upload"))).toHaveLength(0);
    fireEvent.change(input, { target: { files: [file(2_097_152)] } });
    await screen.findByText("自定义头像");
    expect(document.querySelector(".org-avatar-custom img")).toHaveAttribute("src", `${BASE}/avatars/x.png`);
    expect(await savedNode()).toMatchObject({ avatar: "/avatars/x.png" });
    alert.mockRestore();
  });

  it("previews the prompt: short form locally, the full one from the backend, a hint on HTTP failure", async () => {
    server.use(
      http.get(`${BASE}/api/orgs/o1/nodes/n1/prompt-preview`, () => new HttpResponse("no", { status: 404 })),
    );
    await openNode();
    fireEvent.click(screen.getByRole("tab", { name: "身份" }));
    expect(screen.getByTestId("prompt-preview")).toHaveTextContent("你是CTO。");
    fireEvent.click(screen.getByRole("button", { name: "完整预览" }));
    await waitFor(() => expect(screen.getByTestId("prompt-preview")).toHaveTextContent("(获取失败，请先保存组织配置)"));
  });

  it("ignores clicks on headings, hints and blank space: nothing to save afterwards", async () => {
    server.use(http.get(`${BASE}/api/skills`, () => HttpResponse.json({ skills: [{ name: "writer", description: "写作" }] })));
    record.nodes[0] = { ...record.nodes[0], avatar: "/avatars/me.png", can_delegate: true, auto_clone_enabled: false };
    record.edges[0] = { ...record.edges[0], edge_type: "consult" };
    const user = userEvent.setup();
    await openNode();
    await screen.findByText("自定义头像");
    // the heading, the blank space around the controls and, where there is one, the hint
    const clickAround = async (heading: string, hint?: string) => {
      const title = screen.getByText(heading);
      await user.click(title);
      await user.click(title.closest(".org-field") as HTMLElement);
      if (hint) await user.click(screen.getByText(hint));
    };
    await clickAround("头像");
    await clickAround("Agent 来源", "— 决定节点的专业能力");
    fireEvent.click(screen.getByRole("tab", { name: "能力" }));
    await screen.findByRole("checkbox", { name: /writer/ });
    await clickAround("执行工具", "未选择时只能使用组织协作工具");
    await clickAround("MCP 服务器", "节点可调用的外部服务接口");
    await clickAround("技能", "已安装的专业技能包");
    await clickAround("性能限制");
    await clickAround("自动分身");
    await clickAround("权限控制", "控制节点在组织内的行为权限");
    fireEvent.click(screen.getByText("edge e1"));
    await clickAround("连线类型");
    expect(screen.getByRole("button", { name: "咨询" })).toHaveAttribute("aria-pressed", "true");

    fireEvent.click(screen.getByRole("button", { name: "保存" }));
    await expectOnlyTheNextSave();
  });

  it("opens a node that lacks the optional fields and edits it", async () => {
    record.nodes.push({ id: "bare", position: { x: 0, y: 400 } } as never);
    await openNode("bare");
    expect(screen.getByRole("combobox", { name: "Agent 来源" })).toHaveValue("local");
    fireEvent.click(screen.getByRole("tab", { name: "身份" }));
    expect(screen.getByTestId("prompt-preview")).toHaveTextContent("你是(未设置岗位名称)。");
    fireEvent.click(screen.getByRole("tab", { name: "能力" }));
    fireEvent.click(screen.getByRole("button", { name: "自动推荐" }));
    fireEvent.click(screen.getByRole("button", { name: "保存" }));
    await screen.findByText(/保存成功/);
    const sent = (puts()[0].body as { nodes: Record<string, unknown>[] }).nodes.find((entry) => entry.id === "bare");
    expect(sent).toMatchObject({ external_tools: ["research", "memory"] });
  });
});

describe("failed reads and answers", () => {
  it("shows a failed organisation read alone, not the organisation open before it", async () => {
    orgs = [...orgs, { id: "o2", name: "市场团队", node_count: 0, status: "dormant" }];
    server.use(http.get(`${BASE}/api/orgs/o2`, () => HttpResponse.json({ detail: "boom" }, { status: 500 })));
    await openOrg();
    fireEvent.click(screen.getByText("市场团队"));
    expect(await screen.findByRole("button", { name: "重试" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "保存" })).toBeNull();
    expect(screen.queryByRole("textbox", { name: "组织名称" })).toBeNull();
  });

  it.each([
    ["not an organisation", () => HttpResponse.json({ ok: true })],
    ["a list", () => HttpResponse.json(["o9"])],
    ["an HTML page", () => new HttpResponse("<html></html>", { headers: { "Content-Type": "text/html" } })],
  ])("says a new blank organisation failed when the answer is %s", async (_kind, answer) => {
    server.use(http.post(`${BASE}/api/orgs`, answer));
    renderView();
    // organisations are added beside the list once it was read
    await screen.findByText("研发团队");
    fireEvent.click(screen.getByText("新建空白组织"));
    expect(await screen.findByText(/^⚠ 新建组织失败: 服务返回的内容无法识别：请先确认操作是否已生效，再决定是否重试。$/)).toBeInTheDocument();
    expect(screen.queryByText(/Unexpected answer/)).toBeNull();
  });
});

describe("a write that does not reach the service", () => {
  it.each([
    ["a Save", "保存失败", () => {
      fireEvent.click(screen.getByText("reverse e1"));
      fireEvent.click(screen.getByRole("button", { name: "保存" }));
    }],
    ["an export", "导出组织配置失败", () => {
      fireEvent.click(screen.getByRole("button", { name: "组织设置" }));
      fireEvent.click(screen.getByRole("button", { name: "导出配置" }));
    }],
  ])("is told for %s in the user's words", async (_name, what, write) => {
    server.use(
      http.put(`${BASE}/api/orgs/o1`, () => HttpResponse.error()),
      http.post(`${BASE}/api/orgs/o1/export`, () => HttpResponse.error()),
    );
    await openOrg();
    write();
    expect(await screen.findByText(`⚠ ${what}: 无法连接到服务，请确认服务正在运行后重试。`)).toBeInTheDocument();
  });
});

describe("narrow layout", () => {
  it("follows the editor's own width: in a wide window that leaves it too little room, the list is a drawer", async () => {
    // the desktop window at its smallest width with the sidebar expanded leaves the editor 462 px
    const measure = vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      return { width: this.classList.contains("org-editor") ? 462 : 0 } as DOMRect;
    });
    onTestFinished(() => measure.mockRestore());
    renderView();
    fireEvent.click(await screen.findByText("点击打开组织列表"));
    fireEvent.click(await screen.findByText("研发团队"));
    await screen.findByRole("button", { name: "保存" });
    expect(document.querySelector(".org-drawer")).toBeNull(); // picking an organisation closed the drawer
    expect(screen.queryByRole("textbox", { name: "组织名称" })).toBeNull();
    // the bar still names the organisation it shows
    expect(document.querySelector(".org-topbar")).toHaveTextContent("研发团队");
  });
});
