import { beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { serveDuringTests } from "../../test/serveDuringTests";
import type { WsEvent } from "../../platform";
import { initI18n } from "../../i18n";
import { OrgCommandConsole } from "./OrgCommandConsole";

initI18n("zh");

const socket = vi.hoisted(() => ({ handlers: new Set<(event: WsEvent) => void>() }));
vi.mock("../../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../platform")>()),
  onWsEvent: (handler: (event: WsEvent) => void) => {
    socket.handlers.add(handler);
    return () => socket.handlers.delete(handler);
  },
}));
const emit = (event: string, data: Record<string, unknown>) =>
  act(() => socket.handlers.forEach((handler) => handler({ event, data } as WsEvent)));

const BASE = "http://127.0.0.1:18900";
let commandAnswer: () => Response;
const posted: unknown[] = [];
const deleted: string[] = [];
const server = serveDuringTests(
  http.post("*/api/logs/frontend", () => new HttpResponse(null, { status: 204 })),
  http.get(`${BASE}/api/sessions/:id/history`, ({ params }) =>
    HttpResponse.json({
      messages: params.id === "org_o1_node_n1" ? [{ role: "user", content: "早先的指令" }] : [],
    }),
  ),
  http.delete(`${BASE}/api/sessions/:id`, ({ params }) => {
    deleted.push(String(params.id));
    return new HttpResponse(null, { status: 204 });
  }),
  http.post(`${BASE}/api/orgs/o1/command`, async ({ request }) => {
    posted.push(await request.json());
    return commandAnswer();
  }),
);

beforeEach(() => {
  posted.length = 0;
  deleted.length = 0;
  socket.handlers.clear();
  commandAnswer = () => HttpResponse.json({ result: "立即完成" });
});

async function type(text: string, init: Partial<KeyboardEventInit> = {}) {
  const field = await screen.findByPlaceholderText(/输入/);
  fireEvent.change(field, { target: { value: text } });
  fireEvent.keyDown(field, { key: "Enter", ...init });
}

describe("OrgCommandConsole", () => {
  it("shows a direct answer at once and leaves the node out of an organisation command", async () => {
    render(<OrgCommandConsole apiBaseUrl={BASE} orgId="o1" orgName="研发团队" />);
    expect(await screen.findByText("向组织发送指令，AI 团队将协作执行")).toBeInTheDocument();
    expect(screen.getByText("研发团队 · 指挥台")).toBeInTheDocument();
    await type("写周报");
    await screen.findByText("立即完成");
    expect(posted).toEqual([{ content: "写周报" }]);
    expect(socket.handlers.size).toBe(0);
  });

  it("gathers progress from its own organisation's events and ends with the result event", async () => {
    commandAnswer = () => HttpResponse.json({ command_id: "c1" });
    render(<OrgCommandConsole apiBaseUrl={BASE} orgId="o1" nodeId="n1" nodeTitle="CTO" compact />);
    await screen.findByText("早先的指令");
    await type("评审架构");
    await waitFor(() => expect(posted).toEqual([{ content: "评审架构", target_node_id: "n1" }]));
    await emit("org:node_status", { org_id: "o2", node_id: "x", status: "busy" });
    await emit("org:node_status", { org_id: "o1", node_id: "cto", status: "busy", current_task: "评审" });
    await emit("org:task_delegated", { org_id: "o1", from_node: "cto", to_node: "dev", task: "画图" });
    expect(screen.getByTestId("org-console")).toHaveTextContent("> [START] **cto** 开始处理：评审");
    expect(screen.getByTestId("org-console")).not.toHaveTextContent("**x**");
    await emit("org:command_done", { org_id: "o1", command_id: "c1", result: { result: "架构通过" } });
    await waitFor(() => expect(screen.queryByText(/思考中|●/)).toBeNull());
    expect(screen.getByTestId("org-console")).toHaveTextContent("架构通过");
    expect(socket.handlers.size).toBe(0);
    fireEvent.click(screen.getByRole("button", { name: "清空对话记录" }));
    expect(screen.queryByText("架构通过")).toBeNull();
    await waitFor(() => expect(deleted).toEqual(["org_o1_node_n1"]));
  });

  const TRACE = 'Traceback (most recent call last):\n  File "/srv/org.py", line 3, in run\nKeyError: \'cto\'';
  it.each<[string, Record<string, unknown>, string]>([
    ["a failure without words", { status: "error" }, "组织未能完成这条指令（服务未说明原因）"],
    ["done without a result", { status: "done" }, "组织已完成这条指令，但没有返回结果"],
    ["nothing but its id", {}, "组织已完成这条指令，但没有返回结果"],
    ["a failure in words", { status: "error", result: { error: "the model timed out" } }, "the model timed out"],
    ["a failure of its own beside an empty result", { error: "quota reached", result: { result: null, error: null } }, "quota reached"],
    ["a trace", { status: "error", error: TRACE }, "组织未能完成这条指令（服务未说明原因）"],
    ["JSON cut short", { status: "error", error: '{"detail": "node c' }, "组织未能完成这条指令（服务未说明原因）"],
    ["a Python dict after a prefix", { status: "error", error: "Error code: 401 - {'error': {'message': 'Incorrect API key provided'}}" }, "Incorrect API key provided"],
    ["a failure said in capitals", { status: "ERROR" }, "组织未能完成这条指令（服务未说明原因）"],
    ["a failure said another way, its words beside a true error", { status: "failed", result: { error: true, message: "node c crashed" } }, "node c crashed"],
    ["an error that says None beside no result", { status: "done", result: { result: null, error: "None" }, error: "null" }, "组织已完成这条指令，但没有返回结果"],
    ["a result of blanks", { status: "done", result: { result: "  " } }, "组织已完成这条指令，但没有返回结果"],
    ["a result that is a number", { status: "done", result: { result: 42 } }, "42"],
    ["a result given flat", { status: "done", result: "架构通过" }, "架构通过"],
    ["an error record of a code alone", { status: "error", error: { code: 500 } }, "组织未能完成这条指令（服务未说明原因）"],
    ["markup after a prefix", { status: "error", error: "upstream said: <HTML><BODY>502</BODY></HTML>" }, "组织未能完成这条指令（服务未说明原因）"],
    ["a validation list", { error: [{ loc: ["body", "content"], msg: "field required" }] }, "field required"],
  ])("ends a command reported with %s in words, never its raw answer", async (_name, report, told) => {
    commandAnswer = () => HttpResponse.json({ command_id: "c1" });
    render(<OrgCommandConsole apiBaseUrl={BASE} orgId="o1" />);
    await type("评审架构");
    await waitFor(() => expect(socket.handlers.size).toBe(1));
    await emit("org:command_done", { org_id: "o1", command_id: "c1", ...report });
    await waitFor(() => expect(screen.getByTestId("org-console")).toHaveTextContent(told));
    expect(screen.getByTestId("org-console").textContent).not.toMatch(/command_id|Traceback|KeyError|\{|'error'|<|None|null|\[object/);
  });

  it.each<[string, Record<string, unknown>, string]>([
    ["a failure said another way", { status: "FAILED", error: "quota reached" }, "quota reached"],
    ["an end said in capitals", { status: "Done", result: { result: "架构通过" } }, "架构通过"],
  ])("ends a command whose status read says %s", async (_name, status, told) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"], shouldAdvanceTime: true });
    try {
      commandAnswer = () => HttpResponse.json({ command_id: "c1" });
      server.use(http.get(`${BASE}/api/orgs/o1/commands/c1`, () => HttpResponse.json({ command_id: "c1", ...status })));
      render(<OrgCommandConsole apiBaseUrl={BASE} orgId="o1" />);
      await type("评审架构");
      await waitFor(() => expect(socket.handlers.size).toBe(1));
      await act(() => vi.advanceTimersByTimeAsync(5000));
      await waitFor(() => expect(screen.getByTestId("org-console")).toHaveTextContent(told));
      await waitFor(() => expect(socket.handlers.size).toBe(0));
    } finally {
      vi.useRealTimers();
      server.resetHandlers();
    }
  });

  it("turns a failed command into a system line with the error text", async () => {
    commandAnswer = () => new HttpResponse("busy", { status: 503 });
    render(<OrgCommandConsole apiBaseUrl={BASE} orgId="o1" />);
    await type("开始");
    await screen.findByText("发送失败: busy");
  });

  it("sends nothing on Enter while an input method is composing, or on Shift+Enter", async () => {
    render(<OrgCommandConsole apiBaseUrl={BASE} orgId="o1" />);
    await type("拼音", { keyCode: 229 });
    await type("拼音", { shiftKey: true });
    await act(async () => undefined);
    expect(posted).toHaveLength(0);
  });
});
