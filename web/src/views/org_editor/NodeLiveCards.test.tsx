import { describe, expect, it } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { serveDuringTests } from "../../test/serveDuringTests";
import { NodeLiveCards } from "./NodeLiveCards";
import { newNode } from "./orgModel";

const ORG = "http://127.0.0.1:18900/api/orgs/o1";
serveDuringTests(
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
