import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { initI18n } from "../../i18n";
import { serveDuringTests } from "../../test/serveDuringTests";
import { OrgBlackboardPanel } from "./OrgBlackboardPanel";
import { OrgInboxPanel } from "./OrgInboxPanel";

initI18n("zh");

const BASE = "http://127.0.0.1:18900";
const ORG = `${BASE}/api/orgs/o1`;
const seen: string[] = [];
const posted: { path: string; body?: unknown }[] = [];
let memoryOk = true;
/** Waiters for the inbox's next call whose query passes their test. */
let inboxWaiters: Array<{ test: (search: string) => boolean; resolve: (search: string) => void }> = [];
const inboxCall = (test: (search: string) => boolean) =>
  new Promise<string>((resolve) => inboxWaiters.push({ test, resolve }));

serveDuringTests(
  http.post("*/api/logs/frontend", () => new HttpResponse(null, { status: 204 })),
  http.get(`${ORG}/inbox`, ({ request }) => {
    const search = new URL(request.url).search;
    seen.push(search);
    inboxWaiters = inboxWaiters.filter((waiter) => !(waiter.test(search) && (waiter.resolve(search), true)));
    return HttpResponse.json({
      unread_count: 1,
      pending_approvals: 1,
      messages: [
        { id: "m1", status: "unread", priority: "approval", category: "approval", title: "申请扩编", body: "需要一名测试", requires_approval: true, approval_id: "ap1" },
        { id: "m2", status: "acted", priority: "info", category: "general", title: "已处理", acted_result: "approve" },
      ],
    });
  }),
  http.post(`${ORG}/inbox/*`, async ({ request }) => {
    const text = await request.text();
    posted.push({ path: new URL(request.url).pathname, body: text ? JSON.parse(text) : undefined });
    return HttpResponse.json({ ok: true });
  }),
  http.get(`${ORG}/memory`, ({ request }) => {
    seen.push(new URL(request.url).search);
    if (!memoryOk) return new HttpResponse(null, { status: 500 });
    return HttpResponse.json([
      { id: "k1", scope: "org", memory_type: "decision", content: "采用微服务", tags: ["架构"], source_node: "cto" },
      { id: "k2", scope: "department", scope_owner: "技术部", memory_type: "odd", content: "其他", source_node: "dev" },
    ]);
  }),
  http.delete(`${ORG}/memory/:id`, () => new HttpResponse(null, { status: 204 })),
);

beforeEach(() => {
  seen.length = 0;
  posted.length = 0;
  memoryOk = true;
  inboxWaiters = [];
});
afterEach(() => vi.useRealTimers());

describe("OrgInboxPanel", () => {
  it("asks for pending approvals under 待审批 and keeps polling every 10 s", async () => {
    // the clock runs on as usual, and the test moves it on to the next poll; the checks wait for the calls themselves
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"], shouldAdvanceTime: true });
    render(<OrgInboxPanel apiBaseUrl={BASE} orgId="o1" onClose={() => undefined} />);
    await screen.findByText("申请扩编");
    const filtered = inboxCall((search) => search === "?pending_approval=true&limit=50");
    fireEvent.click(screen.getByRole("button", { name: "待审批" }));
    await act(() => filtered);
    const before = seen.length;
    const polled = inboxCall(() => true);
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(await act(() => polled)).toBe("?pending_approval=true&limit=50");
    expect(seen).toHaveLength(before + 1);
  });

  it("marks an opened unread message read and resolves an approval", async () => {
    render(<OrgInboxPanel apiBaseUrl={BASE} orgId="o1" onClose={() => undefined} />);
    expect(await screen.findByText("[已批准]", { exact: false })).toBeInTheDocument();
    fireEvent.click(screen.getByText("申请扩编"));
    expect(screen.getByText("审批编号: ap1")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "批准" }));
    await waitFor(() =>
      expect(posted).toEqual([
        { path: "/api/orgs/o1/inbox/m1/read", body: undefined },
        { path: "/api/orgs/o1/inbox/m1/resolve", body: { decision: "approve" } },
      ]),
    );
  });
});

describe("OrgBlackboardPanel", () => {
  it("shows owners and types, filters by scope and deletes an entry once the backend agrees", async () => {
    render(<OrgBlackboardPanel apiBaseUrl={BASE} orgId="o1" />);
    expect(await screen.findByText("采用微服务")).toBeInTheDocument();
    expect(screen.getByText("决策")).toBeInTheDocument();
    expect(screen.getByText("技术部")).toBeInTheDocument();
    expect(screen.getByText("#架构")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "部门级" }));
    await waitFor(() => expect(seen).toContain("?limit=100&scope=department"));
    await screen.findByText("采用微服务");
    fireEvent.click(screen.getAllByRole("button", { name: "删除此条" })[0]);
    await waitFor(() => expect(screen.queryByText("采用微服务")).toBeNull());
  });

  it("tells a failed read from an empty board and reads again on Retry", async () => {
    render(<OrgBlackboardPanel apiBaseUrl={BASE} orgId="o1" />);
    await screen.findByText("采用微服务");
    memoryOk = false;
    fireEvent.click(screen.getByRole("button", { name: "刷新" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("加载失败");
    expect(screen.queryByText("暂无记录")).toBeNull();
    memoryOk = true;
    fireEvent.click(screen.getByRole("button", { name: "重试" }));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
    expect(screen.getByText("采用微服务")).toBeInTheDocument();
  });
});
