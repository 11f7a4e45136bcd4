import { afterEach, describe, expect, it } from "vitest";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { serveDuringTests } from "../../test/serveDuringTests";
import { NodeLiveCards } from "./NodeLiveCards";
import { newNode } from "./orgModel";
import { initI18n } from "../../i18n";

initI18n("zh");

const ORG = "http://127.0.0.1:18900/api/orgs/o1";
const server = serveDuringTests(
  http.post("*/api/logs/frontend", () => new HttpResponse(null, { status: 204 })),
  http.get(`${ORG}/events`, ({ request }) =>
    HttpResponse.json(
      new URL(request.url).searchParams.get("actor") === "n1"
        ? [{ event_id: "e", event_type: "task_completed", timestamp: 1_700_000_000, data: { task: "写报告" } }]
        : [],
    ),
  ),
  http.get(`${ORG}/nodes/n1/schedules`, () => HttpResponse.json([])),
  http.get(`${ORG}/nodes/n1/thinking`, () =>
    HttpResponse.json({
      timeline: [
        { type: "message", direction: "out", peer: "cto", msg_type: "task_result", content: "长".repeat(160) },
        { type: "event", event_type: "tool_call", data: { a: 1, b: 2, c: 3, d: 4 } },
        { type: "other" },
      ],
    }),
  ),
);

describe("NodeLiveCards", () => {
  it("shows the node's activity and thinking, folding long entries until clicked", async () => {
    render(<NodeLiveCards apiBaseUrl="http://127.0.0.1:18900" orgId="o1" node={newNode("CTO", "", { id: "n1", current_task: "评审" })} />);
    expect(await screen.findByText("最近活动 (1)")).toBeInTheDocument();
    expect(screen.getByText("task completed")).toBeInTheDocument();
    expect(screen.getByText("task: 写报告")).toBeInTheDocument();
    expect(await screen.findByText("思维链 (2)")).toBeInTheDocument();
    expect(screen.queryByText("定时任务")).toBeNull();
    expect(screen.getByText("点击查看全部 4 个字段")).toBeInTheDocument();
    fireEvent.click(screen.getByText("点击展开全文"));
    expect(screen.getByText("长".repeat(160))).toBeInTheDocument();
    expect(screen.getByText("当前任务")).toBeInTheDocument();
  });
});

describe("the node's status card", () => {
  afterEach(() => server.resetHandlers());

  it.each([
    ["every read of the node answered", "空闲", []],
    ["every read of the node failed", "未知", ["events", "nodes/n1/schedules", "nodes/n1/thinking"]],
    ["one read of the node failed", "未知", ["nodes/n1/thinking"]],
  ])("after %s shows the status as %s", async (_name, shown, failing) => {
    server.use(...failing.map((path) => http.get(`${ORG}/${path}`, () => new HttpResponse("down", { status: 502 }))));
    render(<NodeLiveCards apiBaseUrl="http://127.0.0.1:18900" orgId="o1" node={newNode("CTO", "", { id: "n1", status: "idle" })} />);
    await waitFor(() => expect(screen.queryAllByRole("alert")).toHaveLength(failing.length));
    const card = screen.getByText("节点状态").closest("section")!;
    expect(card).toHaveTextContent(shown);
    // last known, the status is no news beside a failed read of the node
    if (failing.length > 0) expect(card).not.toHaveTextContent("空闲");
  });
});
