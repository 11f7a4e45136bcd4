import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { initI18n } from "../../i18n";
import { serveDuringTests } from "../../test/serveDuringTests";
import { OrgProjectBoard } from "./OrgProjectBoard";
import type { OrgProject } from "./projectModel";

initI18n("zh");

const BASE = "http://127.0.0.1:18900";
const ORG = `${BASE}/api/orgs/o1`;
let projects: OrgProject[];
const sent: { method: string; path: string; body?: unknown }[] = [];
const record = async (request: Request) => {
  const text = await request.text();
  sent.push({ method: request.method, path: new URL(request.url).pathname, body: text ? JSON.parse(text) : undefined });
  return HttpResponse.json({ ok: true });
};

const server = serveDuringTests(
  http.post("*/api/logs/frontend", () => new HttpResponse(null, { status: 204 })),
  http.get(`${ORG}/projects`, () => HttpResponse.json(projects)),
  http.get(`${ORG}/tasks/:id/timeline`, () => HttpResponse.json({ timeline: [] })),
  http.get(`${ORG}/tasks/:id`, ({ params }) =>
    HttpResponse.json(
      params.id === "sub"
        ? { id: "sub", title: "子任务甲", status: "in_progress", ancestors: [{ id: "root", title: "总任务" }] }
        : { id: "root", title: "总任务详情", status: "todo" },
    ),
  ),
  http.all(`${ORG}/projects*`, ({ request }) => record(request)),
);

beforeEach(() => {
  sent.length = 0;
  projects = [
    {
      id: "p1",
      name: "Q2 迭代",
      project_type: "temporary",
      tasks: [
        { id: "sub", title: "子任务甲", status: "blocked", created_at: Date.now() },
        { id: "t2", title: "待派发", status: "todo", created_at: Date.now() },
      ],
    },
  ];
});

afterEach(() => server.resetHandlers());

const renderBoard = () =>
  render(<OrgProjectBoard apiBaseUrl={BASE} orgId="o1" nodes={[{ id: "n1", role_title: "CTO", avatar: null }]} />);

describe("OrgProjectBoard", () => {
  it("lists a blocked task in its Kanban column and counts it as trouble", async () => {
    renderBoard();
    await screen.findByText("异常 1");
    fireEvent.click(screen.getByRole("button", { name: "看板" }));
    expect(within(screen.getByRole("region", { name: "已阻塞" })).getByText("子任务甲")).toBeInTheDocument();
  });

  it("creates nothing from a name of spaces, and sends a real one as typed", async () => {
    renderBoard();
    fireEvent.click(await screen.findByRole("button", { name: "+ 新项目" }));
    const name = screen.getByPlaceholderText("例如：Q2 产品迭代");
    fireEvent.change(name, { target: { value: "   " } });
    fireEvent.click(screen.getByRole("button", { name: "创建" }));
    await act(async () => undefined);
    expect(sent).toHaveLength(0);
    fireEvent.change(name, { target: { value: " 新品 " } });
    fireEvent.keyDown(name, { key: "Enter" });
    await act(async () => undefined);
    await screen.findByText("Q2 迭代");
    expect(sent).toEqual([
      { method: "POST", path: "/api/orgs/o1/projects", body: { name: " 新品 ", description: "", project_type: "temporary", status: "active" } },
    ]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("dispatches a todo task and reloads", async () => {
    renderBoard();
    fireEvent.click(await screen.findByRole("button", { name: "派发" }));
    await act(async () => undefined);
    expect(sent).toContainEqual({ method: "POST", path: "/api/orgs/o1/projects/p1/tasks/t2/dispatch", body: undefined });
  });

  it.each([
    ["an empty one", () => HttpResponse.json({ timeline: [] }), "暂无事件"],
    ["one that could not be read", () => new HttpResponse("down", { status: 502 }), "加载失败"],
  ])("shows a task's timeline as %s", async (_name, answer, shown) => {
    server.use(http.get(`${ORG}/tasks/:id/timeline`, answer));
    renderBoard();
    fireEvent.click(await screen.findByRole("button", { name: "子任务甲" }));
    const detail = await screen.findByRole("complementary", { name: "任务详情" });
    expect(await within(detail).findByText(shown)).toBeInTheDocument();
    expect(within(detail).queryAllByText(/暂无事件|加载失败/)).toHaveLength(1);
  });

  it("replaces the open detail with the task reached through an ancestor link", async () => {
    renderBoard();
    fireEvent.click(await screen.findByRole("button", { name: "子任务甲" }));
    fireEvent.click(await screen.findByRole("button", { name: "总任务" }));
    expect(await screen.findByText("总任务详情")).toBeInTheDocument();
    expect(screen.getAllByRole("complementary", { name: "任务详情" })).toHaveLength(1);
  });
});
