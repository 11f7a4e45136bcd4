import { describe, expect, it } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { initI18n } from "../../i18n";
import { serveDuringTests } from "../../test/serveDuringTests";
import { NodeTasksView } from "./NodeTasksView";

initI18n("zh");

const NODE = "http://127.0.0.1:18900/api/orgs/o1/nodes";
const server = serveDuringTests(
  http.post("*/api/logs/frontend", () => new HttpResponse(null, { status: 204 })),
  http.get(`${NODE}/n1/tasks`, () =>
    HttpResponse.json({
      assigned: [{ id: "a", title: "写接口", status: "in_progress", progress_pct: 40 }],
      delegated: [{ id: "d", title: "画原型", status: "todo", assignee_node_id: "n2" }],
    }),
  ),
  http.get(`${NODE}/n1/active-plan`, () =>
    HttpResponse.json({ task_id: "a", title: "写接口", progress_pct: 40, plan_steps: [{ status: "completed", title: "设计" }] }),
  ),
);

const renderTab = () =>
  render(<NodeTasksView apiBaseUrl="http://127.0.0.1:18900" orgId="o1" nodeId="n1" nodes={[{ id: "n2", role_title: "设计师", avatar: null }]} />);

describe("NodeTasksView", () => {
  it("shows the current plan, the assigned tasks and the delegated ones with their assignee", async () => {
    renderTab();
    expect(await screen.findByText("当前任务")).toBeInTheDocument();
    expect(screen.getByText("设计")).toBeInTheDocument();
    expect(screen.getByText("执行人: 设计师")).toBeInTheDocument();
  });

  it("shows a failed read as such, not as empty lists, and reads again on Retry", async () => {
    server.use(http.get(`${NODE}/n1/active-plan`, () => new HttpResponse(null, { status: 500 }), { once: true }));
    renderTab();
    expect(await screen.findByRole("alert")).toHaveTextContent("加载失败");
    expect(screen.queryByText("暂无")).toBeNull();
    expect(screen.queryByText("当前任务")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "重试" }));
    expect(await screen.findByText("当前任务")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
