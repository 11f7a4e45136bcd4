import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { serveDuringTests } from "../../test/serveDuringTests";
import type { ViewProps } from "../../services/AppServices";
import { takeLeakedPolls } from "../../test/testWork";
import { forgetMemoryGraphs } from "./memoryApi";
import MemoryView from "./MemoryView";
import { initI18n } from "../../i18n";

initI18n("zh");

const page = vi.hoisted(() => ({ toastSuccess: vi.fn(), toastError: vi.fn(), toastInfo: vi.fn() }));
vi.mock("../../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../platform")>()),
  ...page,
}));

// The graph library needs WebGL; a chainable stand-in records what the view asks of it.
const fakeGraph = vi.hoisted(() => ({ instances: [] as Record<string, unknown>[] }));
vi.mock("3d-force-graph", () => ({
  default: class {
    constructor() {
      const calls: Record<string, unknown[]> = {};
      let data: unknown = { nodes: [], links: [] };
      const self: Record<string, unknown> = new Proxy(
        { calls },
        {
          get(target, name: string) {
            if (name in target) return (target as Record<string, unknown>)[name];
            return (...args: unknown[]) => {
              calls[name] = args;
              if (name === "graphData") {
                if (args.length === 0) return data;
                data = args[0];
              }
              if ((name === "width" || name === "height") && args.length === 0) return 800;
              if (name === "postProcessingComposer") return { addPass: () => {} };
              return self;
            };
          },
        },
      );
      fakeGraph.instances.push(self);
      return self;
    }
  },
}));

vi.setConfig({ testTimeout: 20_000 });

const BASE = "http://127.0.0.1:18900";
const requests: string[] = [];
let memories = [
  { id: "m1", type: "fact", content: "likes tea", importance_score: 0.9, created_at: "", tags: ["drink"] },
  { id: "m2", type: "rule", content: "be brief", importance_score: 0.5, created_at: "", subject: "user", predicate: "style" },
];
let reviewStatus: () => unknown = () => ({ status: "idle" });
const graphOfTwoNodes = () =>
  HttpResponse.json({
    nodes: [
      { id: "n1", content: "Met Alice", node_type: "EVENT", importance: 0.7, entities: [{ name: "Alice" }] },
      { id: "n2", content: "Chose tea", node_type: "DECISION", importance: 0.2 },
    ],
    links: [{ source: "n1", target: "n2", edge_type: "led_to", dimension: "causal" }],
    meta: { total_nodes: 2, total_edges: 1, mode: "mode2" },
  });
let graphAnswer: () => Response = graphOfTwoNodes;
const bodies: unknown[] = [];
const server = serveDuringTests(
  http.get(`${BASE}/api/memories`, ({ request }) => {
    requests.push(`list${new URL(request.url).search}`);
    return HttpResponse.json({ memories });
  }),
  http.get(`${BASE}/api/memories/stats`, () => {
    requests.push("stats");
    return HttpResponse.json({ total: 2, avg_score: 0.7, by_type: { fact: 1, rule: 1 } });
  }),
  http.get(`${BASE}/api/memories/review/status`, () => HttpResponse.json(reviewStatus() as Record<string, unknown>)),
  http.post(`${BASE}/api/memories/review`, () => {
    requests.push("review");
    return HttpResponse.json({ status: "already_running" });
  }),
  http.post(`${BASE}/api/memories/batch-delete`, async ({ request }) => {
    bodies.push(await request.json());
    return HttpResponse.json({});
  }),
  http.put(`${BASE}/api/memories/:id`, async ({ request }) => {
    bodies.push(await request.json());
    return HttpResponse.json({});
  }),
  http.get(`${BASE}/api/memories/graph`, () => {
    requests.push("graph");
    return graphAnswer();
  }),
);

beforeEach(() => {
  forgetMemoryGraphs();
  graphAnswer = graphOfTwoNodes;
  requests.length = 0;
  bodies.length = 0;
  fakeGraph.instances.length = 0;
  Object.values(page).forEach((mock) => mock.mockReset());
  reviewStatus = () => ({ status: "idle" });
});
afterEach(() => {
  vi.useRealTimers();
  server.resetHandlers();
});

const props = (running = true) => ({ apiBaseUrl: BASE, serviceRunning: running, visible: true }) as unknown as ViewProps;

describe("memory view", () => {
  it("shows only the offline card and asks nothing while the service is down", () => {
    render(<MemoryView {...props(false)} />);
    expect(screen.getByText("记忆管理")).toBeInTheDocument();
    expect(screen.getByText("后端服务未启动，请启动后再进行使用")).toBeInTheDocument();
    expect(requests).toEqual([]);
  });

  it("lists memories with counts, reloads on each keystroke and filter change", async () => {
    render(<MemoryView {...props()} />);
    const row = await screen.findByTestId("memory-m2");
    expect(within(row).getByText("主体: user · 属性: style")).toBeInTheDocument();
    expect(within(screen.getByTestId("memory-m1")).getByText("0.90")).toHaveStyle({ color: "#10b981" });
    expect(within(await screen.findByTestId("memory-stats")).getByText("总记忆数")).toBeInTheDocument();
    fireEvent.change(screen.getByPlaceholderText("搜索记忆内容..."), { target: { value: "t" } });
    fireEvent.change(screen.getByLabelText("类型"), { target: { value: "rule" } });
    await waitFor(() => expect(requests).toContain("list?search=t&type=rule"));
    expect(requests.filter((entry) => entry === "stats").length).toBeGreaterThanOrEqual(3);
  });

  it("keeps the figures when the list cannot be read, and names the figures when they cannot be", async () => {
    server.use(http.get(`${BASE}/api/memories`, () => HttpResponse.json({ detail: "boom" }, { status: 500 })));
    const { unmount } = render(<MemoryView {...props()} />);
    await screen.findByRole("alert");
    expect(within(await screen.findByTestId("memory-stats")).getByText("总记忆数")).toBeInTheDocument();
    unmount();

    server.use(
      http.get(`${BASE}/api/memories`, () => HttpResponse.json({ memories: [] })),
      http.get(`${BASE}/api/memories/stats`, () => HttpResponse.json({})),
    );
    render(<MemoryView {...props()} />);
    expect(await screen.findByRole("alert")).toHaveTextContent("记忆统计加载失败");
    expect(await screen.findByText("暂无记忆数据")).toBeInTheDocument();
  });

  it("deletes every shown memory in one batch request after confirming", async () => {
    render(<MemoryView {...props()} />);
    await screen.findByTestId("memory-m1");
    fireEvent.click(screen.getByLabelText("全选"));
    fireEvent.click(screen.getByRole("button", { name: /删除 2 条/ }));
    const dialog = screen.getByRole("dialog");
    expect(within(dialog).getByText("确定删除选中的 2 条记忆？")).toBeInTheDocument();
    fireEvent.click(within(dialog).getByRole("button", { name: "确认" }));
    await screen.findByText("暂无记忆数据");
    expect(bodies).toEqual([{ ids: ["m1", "m2"] }]);
  });

  it("saves a cleared score as 0 and keeps the content untrimmed", async () => {
    render(<MemoryView {...props()} />);
    const row = await screen.findByTestId("memory-m1");
    fireEvent.click(within(row).getByRole("button", { name: "编辑" }));
    fireEvent.change(within(row).getByLabelText("内容"), { target: { value: " likes green tea " } });
    fireEvent.change(within(row).getByLabelText("分数"), { target: { value: "" } });
    fireEvent.click(within(row).getByRole("button", { name: "保存" }));
    await waitFor(() => expect(within(row).getByText("0.00")).toBeInTheDocument());
    expect(bodies).toEqual([{ content: " likes green tea ", importance_score: 0 }]);
  });

  it("resumes a running review without starting one, and reports its end", async () => {
    // the clock runs on as usual, and the test moves it on to the next poll
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"], shouldAdvanceTime: true });
    reviewStatus = () => ({ status: "running", progress: { status: "running", total_batches: 4, batch: 1, phase: "llm_calling" } });
    render(<MemoryView {...props()} />);
    expect(await screen.findByText("正在审查第 2/4 批")).toBeInTheDocument();
    expect(screen.getByTestId("review-bar")).toHaveStyle({ width: "37.5%" });
    expect(screen.getByRole("button", { name: "取消审查" })).toBeInTheDocument();

    reviewStatus = () => ({ progress: { status: "done", report: { deleted: 1, updated: 0, merged: 2, kept: 5, errors: 0 } } });
    requests.length = 0;
    await act(() => vi.advanceTimersByTimeAsync(2000));
    await waitFor(() => expect(page.toastSuccess).toHaveBeenCalledWith("LLM 审查完成：删除 1，更新 0，合并 2，保留 5"));
    await waitFor(() => expect(requests).toEqual(expect.arrayContaining(["list", "stats"])));
    expect(requests).not.toContain("review");
    expect(screen.getByRole("button", { name: "LLM 智能审查" })).toBeInTheDocument();
  });

  const TRACE = 'Traceback (most recent call last):\n  File "/srv/review.py", line 9, in run\nKeyError: \'batch\'';
  it.each<[string, Record<string, unknown>, string]>([
    ["its words", { status: "error", error: "the model timed out" }, "审查出错：the model timed out"],
    ["a Python dict after a prefix", { status: "error", error: "Error code: 401 - {'error': {'message': 'Incorrect API key provided'}}" }, "审查出错：Incorrect API key provided"],
    ["a trace", { status: "error", error: TRACE }, "审查出错：未知错误"],
    ["JSON cut short", { status: "error", error: '{"detail": "batch 3 fa' }, "审查出错：未知错误"],
    ["nothing", { status: "error" }, "审查出错：未知错误"],
    ["an error record with its message", { status: "error", error: { message: "quota reached", code: 429 } }, "审查出错：quota reached"],
    ["a true error beside its message", { status: "error", error: true, message: "quota reached" }, "审查出错：quota reached"],
    ["markup after a prefix", { status: "error", error: "upstream said: <HTML><BODY>502</BODY></HTML>" }, "审查出错：未知错误"],
    ["a failure said in capitals", { status: "ERROR", error: "the model timed out" }, "审查出错：the model timed out"],
    ["a failure said another way", { status: "failed", error: "the model timed out" }, "审查出错：the model timed out"],
  ])("tells a review that ended in error with %s in words only", async (_name, progress, told) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"], shouldAdvanceTime: true });
    reviewStatus = () => ({ status: "running", progress: { status: "running", total_batches: 4, batch: 1, phase: "llm_calling" } });
    render(<MemoryView {...props()} />);
    await screen.findByText("正在审查第 2/4 批");
    reviewStatus = () => ({ progress });
    await act(() => vi.advanceTimersByTimeAsync(2000));
    await waitFor(() => expect(page.toastError).toHaveBeenCalledWith(told));
    expect(screen.getByRole("button", { name: "LLM 智能审查" })).toBeInTheDocument();
  });

  it("starts a review after confirming and notes one that already runs", async () => {
    render(<MemoryView {...props()} />);
    await screen.findByTestId("memory-m1");
    fireEvent.click(screen.getByRole("button", { name: "LLM 智能审查" }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "确认审查" }));
    await waitFor(() => expect(page.toastInfo).toHaveBeenCalledWith("审查任务已在运行中"));
    expect(requests).toContain("review");
    expect(screen.getByRole("button", { name: "取消审查" })).toBeInTheDocument();
  });

  it("starts no poll when the review's start is answered after the view closed", async () => {
    let answer: (() => void) | undefined;
    server.use(
      http.post(`${BASE}/api/memories/review`, async () => {
        await new Promise<void>((resolve) => (answer = resolve));
        return HttpResponse.json({ status: "started" });
      }),
    );
    const { unmount } = render(<MemoryView {...props()} />);
    await screen.findByTestId("memory-m1");
    fireEvent.click(screen.getByRole("button", { name: "LLM 智能审查" }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "确认审查" }));
    await waitFor(() => expect(answer).toBeDefined());
    unmount();
    answer!();
    // the answer reaches the page in a few turns of the event loop
    for (let turn = 0; turn < 10; turn++) await new Promise<void>((resolve) => setImmediate(resolve));
    expect(takeLeakedPolls()).toEqual([]);
  });
});

describe("memory graph", () => {
  it("draws the backend's graph and counts search matches of two or more characters", async () => {
    render(<MemoryView {...props()} />);
    await screen.findByTestId("memory-m1");
    fireEvent.click(screen.getByRole("button", { name: "图谱" }));
    await screen.findByText("2 节点 · 1 边 · mode2");
    expect(screen.queryByTestId("memory-table")).toBeNull();
    // the graph is built in an effect, which may run after the caption is painted
    await waitFor(() => expect(fakeGraph.instances).toHaveLength(1));
    const instance = fakeGraph.instances[0] as { calls: Record<string, unknown[]> };
    expect(instance.calls.d3VelocityDecay).toEqual([0.3]);
    expect(instance.calls.linkDirectionalParticles).toEqual([2]);

    fireEvent.change(screen.getByPlaceholderText("搜索记忆内容..."), { target: { value: "a" } });
    expect(screen.queryByText(/搜索匹配/)).toBeNull();
    fireEvent.change(screen.getByPlaceholderText("搜索记忆内容..."), { target: { value: "al" } });
    await screen.findByText("搜索匹配: 1 个节点");
    // Objects the layout makes after a search already carry its highlight.
    const makeObject = instance.calls.nodeThreeObject[0] as (node: object) => { children: { material?: { opacity: number } }[] };
    const base = { content: "", entities: [], importance: 0.2 };
    expect(makeObject({ ...base, id: "n1", node_type: "EVENT" }).children[0].material?.opacity).toBe(1);
    expect(makeObject({ ...base, id: "n2", node_type: "DECISION" }).children[0].material?.opacity).toBe(0.08);

    fireEvent.click(screen.getByTitle("画质: 低"));
    expect(localStorage.getItem("memoryGraph3dQuality")).toBe("low");
    expect(instance.calls.linkDirectionalParticles).toEqual([0]);

    const onNodeClick = instance.calls.onNodeClick[0] as (node: { id: string }) => void;
    act(() => onNodeClick({ id: "n1" }));
    const detail = screen.getByTestId("graph-detail");
    expect(within(detail).getByText("事件")).toBeInTheDocument();
    expect(within(detail).getByText("关联节点 (1)")).toBeInTheDocument();
    expect(within(detail).getByText("重要性: 0.70")).toBeInTheDocument();
  });

  it("shows a graph that cannot be loaded as a failure, not as an empty graph, and reads it again on Retry", async () => {
    graphAnswer = () => HttpResponse.text("down", { status: 500 });
    render(<MemoryView {...props()} />);
    fireEvent.click(screen.getByRole("button", { name: "图谱" }));
    const alert = await screen.findByRole("alert");
    expect(screen.queryByTestId("graph-empty")).toBeNull();
    graphAnswer = graphOfTwoNodes;
    fireEvent.click(within(alert).getByRole("button"));
    await screen.findByText("2 节点 · 1 边 · mode2");
    expect(requests.filter((entry) => entry === "graph")).toEqual(["graph", "graph"]);
  });

  it("reads the graph once per backend address, also across a switch to the list and a new visit", async () => {
    const { unmount } = render(<MemoryView {...props()} />);
    fireEvent.click(screen.getByRole("button", { name: "图谱" }));
    await screen.findByText("2 节点 · 1 边 · mode2");
    fireEvent.click(screen.getByRole("button", { name: "列表" }));
    await screen.findByTestId("memory-m1");
    fireEvent.click(screen.getByRole("button", { name: "图谱" }));
    await screen.findByText("2 节点 · 1 边 · mode2");
    unmount();
    render(<MemoryView {...props()} />);
    fireEvent.click(screen.getByRole("button", { name: "图谱" }));
    await screen.findByText("2 节点 · 1 边 · mode2");
    expect(requests.filter((entry) => entry === "graph")).toEqual(["graph"]);
  });
});
