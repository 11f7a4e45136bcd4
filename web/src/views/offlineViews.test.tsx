// Views that read the backend show only their offline line while it cannot answer, and call
// nothing. "Nothing" is proved, not waited for: each view is then switched on, and the first
// call it makes shows that a call would have been seen; every call is recorded when it starts.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render, screen, waitFor } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import type { ComponentType } from "react";
import { initI18n } from "../i18n";
import { serveDuringTests } from "../test/serveDuringTests";
import { runningViewProps } from "../test/viewProps";
import type { ViewProps } from "../services/AppServices";
import ChatView from "./chat/ChatView";
import DashboardView from "./dashboard/DashboardView";
import ImView from "./im/ImView";
import SchedulerView from "./scheduler/SchedulerView";
import SkillsView from "./skills/SkillsView";

vi.mock("../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../platform")>()),
  toastError: vi.fn(),
  toastSuccess: vi.fn(),
  onWsEvent: () => () => undefined,
}));

initI18n("en");

const BASE = "http://127.0.0.1:18900";
const OFFLINE = "The backend service is not running. Start it to use this view.";
let phase: "offline" | "on";
const calls: Array<{ phase: string; call: string }> = [];

const server = serveDuringTests(http.all("*", () => HttpResponse.json({})));
beforeEach(() => {
  phase = "offline";
  calls.length = 0;
  server.events.on("request:start", ({ request }) => {
    const { pathname } = new URL(request.url);
    // The page's own log shipping is not a call of the view.
    if (!pathname.startsWith("/api/logs/")) calls.push({ phase, call: `${request.method} ${pathname}` });
  });
});
afterEach(() => server.events.removeAllListeners());

const running = runningViewProps(BASE, { endpoints: [] });

const down = { serviceRunning: false };
const VIEWS: Array<{ name: string; View: ComponentType<ViewProps>; off: Partial<ViewProps>; line: string; hidden?: string }> = [
  // With multi-agent mode on, the chat reads its agent profiles whatever the service's state.
  { name: "chat", View: ChatView as unknown as ComponentType<ViewProps>, off: { ...down, multiAgentEnabled: false }, line: OFFLINE, hidden: "textbox" },
  { name: "IM", View: ImView, off: down, line: OFFLINE, hidden: "tab" },
  { name: "scheduler", View: SchedulerView, off: down, line: "Service not running, unable to manage tasks", hidden: "button" },
  { name: "skills", View: SkillsView, off: down, line: OFFLINE, hidden: "tab" },
  { name: "dashboard", View: DashboardView, off: down, line: OFFLINE },
  { name: "dashboard, multi-agent mode off", View: DashboardView, off: { multiAgentEnabled: false }, line: "Multi-Agent mode is off" },
];

describe("views while the backend cannot answer", () => {
  it.each(VIEWS)("$name: shows only its line and calls nothing until switched on", async ({ View, off, line, hidden }) => {
    const { rerender } = render(<View {...running} {...off} />);
    expect(screen.getByText(line)).toBeInTheDocument();
    if (hidden) expect(screen.queryByRole(hidden)).toBeNull();

    phase = "on";
    rerender(<View {...running} />);
    await waitFor(() => expect(calls.length).toBeGreaterThan(0));
    expect(calls.filter((c) => c.phase === "offline")).toEqual([]);
  });
});
