import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { initI18n } from "../../i18n";
import { serveDuringTests } from "../../test/serveDuringTests";
import type { ViewProps } from "../../services/AppServices";
import ImView from "./ImView";
import { splitPlaceholders } from "./ImMessageText";
import { cutReason, groupSessions, sessionSubtitle, sessionTitle, type ImSession } from "./imModel";

const page = vi.hoisted(() => ({
  toastError: vi.fn(),
  wsHandlers: [] as Array<(event: { event: string; data: unknown }) => void>,
}));
vi.mock("../../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../platform")>()),
  toastError: page.toastError,
  onWsEvent: (handler: (event: { event: string; data: unknown }) => void) => {
    page.wsHandlers.push(handler);
    return () => page.wsHandlers.splice(page.wsHandlers.indexOf(handler), 1);
  },
}));

initI18n("en");

const BASE = "http://127.0.0.1:18900";
let sessions: ImSession[];
let failBotConfig: boolean;
let aliasesUnreachable: boolean;
let pages: Record<string, { messages: unknown[]; total: number; offset: number }>;
const requests: Array<{ method: string; url: URL; body?: unknown }> = [];

const server = serveDuringTests(
  http.post("*/api/logs/frontend", () => new HttpResponse(null, { status: 204 })),
  http.all(`${BASE}/api/im/*`, async ({ request }) => {
    const url = new URL(request.url);
    if (url.pathname === "/api/im/chat-aliases" && aliasesUnreachable) return HttpResponse.error();
    // Recorded in the order the calls were made, before the body is read.
    const entry: (typeof requests)[number] = { method: request.method, url };
    requests.push(entry);
    const text = await request.text();
    entry.body = text ? JSON.parse(text) : undefined;
    if (url.pathname === "/api/im/channels") {
      return HttpResponse.json({
        channels: [
          { channel: "feishu:bot1", name: "feishu:bot1", channel_type: "feishu", status: "online", sessionCount: 3 },
          { channel: "telegram", name: "My TG", status: "offline", error: "token rejected", sessionCount: 0 },
        ],
      });
    }
    if (url.pathname === "/api/im/sessions") return HttpResponse.json({ sessions });
    if (url.pathname === "/api/im/bot-config") {
      if (failBotConfig) return new HttpResponse("no", { status: 500 });
      const body = JSON.parse(text) as { chat_id: string; enabled: boolean; response_mode: null };
      sessions = sessions.map((s) => (s.chatId === body.chat_id ? { ...s, botEnabled: body.enabled, responseMode: body.response_mode } : s));
    }
    const messages = /^\/api\/im\/sessions\/(.+)\/messages$/.exec(url.pathname);
    if (messages) {
      const key = url.searchParams.get("latest") ? "latest" : `at-${url.searchParams.get("offset")}`;
      return HttpResponse.json(pages[key] ?? { messages: [], total: 0, offset: 0 });
    }
    return HttpResponse.json({ ok: true });
  }),
);

const privateA: ImSession = { sessionId: "s-private-a", channel: "feishu:bot1", chatId: "u1", chatType: "private", displayName: "Alice", botEnabled: true, messageCount: 4 };
const privateB: ImSession = { ...privateA, sessionId: "s-private-b", displayName: "Alice (2)" };
const group: ImSession = { sessionId: "s-group", channel: "feishu:bot1", chatId: "g1", chatType: "group", chatName: "Team", messageCount: 9 };
const noChat: ImSession = { sessionId: "s-nochat-123456789", channel: "feishu:bot1", chatType: "private", displayName: "Bob" };

const msg = (id: number, content: string, role = "assistant") => ({ id, role, content, timestamp: "2025-03-01T08:00:00" });

beforeEach(() => {
  sessions = [privateA, privateB, group, noChat];
  failBotConfig = false;
  aliasesUnreachable = false;
  pages = { latest: { messages: [msg(51, "newest")], total: 51, offset: 50 } };
  requests.length = 0;
  page.wsHandlers.length = 0;
  page.toastError.mockReset();
});
afterEach(() => {
  server.resetHandlers();
  vi.useRealTimers();
});

function renderView(props: Partial<ViewProps> = {}) {
  const askConfirm = vi.fn();
  const view = render(<ImView {...({ serviceRunning: true, apiBaseUrl: BASE, askConfirm, ...props } as unknown as ViewProps)} />);
  return { askConfirm, ...view };
}

async function openChannel() {
  fireEvent.click(await screen.findByRole("button", { name: /Feishu/ }));
  await screen.findByText("newest");
}

const changes = () => requests.filter((r) => r.method !== "GET");

describe("IM view model", () => {
  it("names sessions by alias, group name or person", () => {
    expect(sessionTitle({ ...group, alias: "Ops" })).toBe("Ops");
    expect(sessionSubtitle({ ...group, alias: "Ops" })).toBe("Team");
    expect(sessionTitle(noChat)).toBe("Bob");
    expect(sessionSubtitle(noChat)).toBe("s-nochat-123");
  });

  it("lists a private chat seen twice under one header like a group", () => {
    const { groups, singles } = groupSessions([privateA, noChat, privateB, group]);
    expect(groups.map((g) => [g.key, g.sessions.map((s) => s.sessionId)])).toEqual([
      ["u1", ["s-private-a", "s-private-b"]],
      ["g1", ["s-group"]],
    ]);
    expect(singles.map((s) => s.sessionId)).toEqual(["s-nochat-123456789"]);
  });

  it("cuts long failure reasons at 120 characters", () => {
    expect(cutReason("x".repeat(130))).toBe(`${"x".repeat(120)}…`);
    expect(cutReason("short")).toBe("short");
  });

  it("turns media placeholders into cards", () => {
    expect(splitPlaceholders("听 [语音转文字： 你好] 看[image:]!")).toEqual([
      { text: "听 " },
      { kind: "语音转文字", label: "你好" },
      { text: " 看" },
      { kind: "image", label: "[image:]" },
      { text: "!" },
    ]);
    expect(splitPlaceholders("plain [note: x]")).toEqual([{ text: "plain [note: x]" }]);
  });
});

describe("ImView", () => {
  it("selects the first session of a channel and shows its newest messages with media cards", async () => {
    pages.latest = { messages: [msg(1, "看 [图片: cat.png]", "user"), { ...msg(2, "ok"), chain_summary: [{ tools: [{ name: "search", input_preview: "cats" }] }] }], total: 2, offset: 0 };
    renderView();
    expect(await screen.findByText("My TG")).toBeInTheDocument();
    expect(screen.getByTestId("status-error")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: /Feishu/ }));
    expect(await screen.findByText("cat.png")).toBeInTheDocument();
    const query = requests.find((r) => r.url.pathname.endsWith("/messages"))!.url.searchParams;
    expect(Object.fromEntries(query)).toEqual({ limit: "50", offset: "0", latest: "true" });
    expect(requests.find((r) => r.url.pathname.endsWith("/messages"))!.url.pathname).toBe("/api/im/sessions/s-private-a/messages");
    expect(screen.getByText("Messages (2)")).toBeInTheDocument();
    expect(within(screen.getByTestId("group-u1")).getByText("u1")).toBeInTheDocument();
    fireEvent.click(screen.getByText("Reasoning (1) ▶"));
    expect(screen.getByText("search: cats")).toBeInTheDocument();
  });

  it("switches the bot off for every session of the chat, and returns the session on failure", async () => {
    renderView();
    await openChannel();
    const rowA = screen.getByTestId("session-s-private-a");
    fireEvent.click(within(rowA).getByRole("button", { name: "menu" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "Disable Bot" }));
    await waitFor(() => expect(changes()).toHaveLength(1));
    expect(changes()[0].body).toEqual({ channel: "feishu:bot1", chat_id: "u1", user_id: "*", enabled: false, response_mode: "disabled" });
    expect(within(screen.getByTestId("session-s-private-b")).getByLabelText("bot-off")).toBeInTheDocument();

    failBotConfig = true;
    fireEvent.click(within(screen.getByTestId("session-s-group")).getByRole("button", { name: "menu" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "Disable Bot" }));
    await waitFor(() => expect(changes()).toHaveLength(2));
    await waitFor(() => expect(within(screen.getByTestId("session-s-group")).queryByLabelText("bot-off")).not.toBeInTheDocument());
  });

  it("saves an alias for the whole chat and sends nothing for a session without chat id", async () => {
    renderView();
    await openChannel();
    fireEvent.doubleClick(within(screen.getByTestId("session-s-nochat-123456789")).getByTestId("session-title"));
    const editor = screen.getByPlaceholderText("Enter an alias");
    fireEvent.change(editor, { target: { value: "Bobby" } });
    fireEvent.keyDown(editor, { key: "Enter" });

    fireEvent.doubleClick(within(screen.getByTestId("session-s-private-a")).getByTestId("session-title"));
    const second = screen.getByPlaceholderText("Enter an alias");
    fireEvent.change(second, { target: { value: "  Ally  " } });
    fireEvent.blur(second);
    await waitFor(() => expect(changes()).toHaveLength(1));
    expect(changes()[0].body).toEqual({ channel: "feishu:bot1", chat_id: "u1", alias: "Ally" });
    await waitFor(() => expect(screen.getAllByText("Ally")).toHaveLength(3));
    // The second alias has been answered and shown, so a call for the first would be here too.
    expect(changes()).toHaveLength(1);
  });

  it.each([
    ["is finished with Enter", (field: HTMLElement) => fireEvent.keyDown(field, { key: "Enter" })],
    ["is still being typed when the view goes", (_field: HTMLElement, view: ReturnType<typeof renderView>) => view.unmount()],
  ])("tells in the user's words that an alias which %s could not reach its server", async (_name, finish) => {
    aliasesUnreachable = true;
    const view = renderView();
    await openChannel();
    fireEvent.doubleClick(within(screen.getByTestId("session-s-private-a")).getByTestId("session-title"));
    const field = screen.getByPlaceholderText("Enter an alias");
    fireEvent.change(field, { target: { value: "Ally" } });
    finish(field, view);
    await waitFor(() =>
      expect(page.toastError).toHaveBeenCalledWith('The alias of the chat "Alice" was not saved', {
        description: "The service could not be reached. Check that it is running, then retry.",
      }),
    );
  });

  it("asks before deleting a session and clears the selection afterwards", async () => {
    const { askConfirm } = renderView();
    await openChannel();
    fireEvent.click(within(screen.getByTestId("session-s-private-a")).getByRole("button", { name: "menu" }));
    fireEvent.click(screen.getByRole("menuitem", { name: "Delete session" }));
    expect(askConfirm.mock.calls[0][0]).toBe("确定要删除会话「Alice」吗？\n会话及其所有消息记录将被永久删除，不可恢复。");
    expect(changes()).toHaveLength(0);
    await act(async () => askConfirm.mock.calls[0][1]());
    await waitFor(() => expect(screen.getByText("No messages")).toBeInTheDocument());
    expect(changes()[0]).toMatchObject({ method: "DELETE" });
    expect(changes()[0].url.pathname).toBe("/api/im/sessions/s-private-a");
  });

  it("prepends older pages on scrolling up, and the periodic refresh brings back the newest page", async () => {
    const observers: Array<(entries: Array<{ isIntersecting: boolean }>) => void> = [];
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        constructor(callback: (entries: Array<{ isIntersecting: boolean }>) => void) {
          observers.push(callback);
        }
        observe() {}
        disconnect() {}
      },
    );
    // the clock runs on as usual, and the test moves it on to the next poll
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"], shouldAdvanceTime: true });
    pages["at-0"] = { messages: [msg(1, "older one")], total: 51, offset: 0 };
    renderView();
    await openChannel();
    await act(async () => observers.at(-1)!([{ isIntersecting: true }]));
    expect(await screen.findByText("older one")).toBeInTheDocument();
    const older = requests.filter((r) => r.url.searchParams.get("offset") === "0" && !r.url.searchParams.get("latest"));
    expect(older[0].url.searchParams.get("limit")).toBe("50");
    expect(screen.getAllByTestId("im-message").map((m) => m.textContent)).toEqual([expect.stringContaining("older one"), expect.stringContaining("newest")]);

    await act(() => vi.advanceTimersByTimeAsync(30_000));
    await waitFor(() => expect(screen.queryByText("older one")).not.toBeInTheDocument());
    vi.unstubAllGlobals();
  });

  it("shows adapter failures from the event socket with the reason cut", async () => {
    renderView();
    await screen.findByText("My TG");
    act(() => page.wsHandlers.forEach((handler) => handler({ event: "im:channel_status", data: { failed_reasons: { telegram: "r".repeat(130) } } })));
    expect(page.toastError).toHaveBeenCalledWith("Channel telegram failed to start", { description: `${"r".repeat(120)}…` });
  });

  it("sets a group's response mode, null standing for the global one", async () => {
    renderView();
    fireEvent.click(await screen.findByRole("tab", { name: "Group Policy" }));
    fireEvent.click(await screen.findByRole("button", { name: /Feishu/ }));
    const row = await screen.findByTestId("group-row-g1");
    expect(screen.queryByTestId("group-row-u1")).not.toBeInTheDocument();
    expect(within(row).getByRole("button", { name: "Follow Global" })).toHaveAttribute("aria-pressed", "true");
    fireEvent.click(within(row).getByRole("button", { name: "Follow Global" }));
    fireEvent.click(within(row).getByRole("button", { name: "Off" }));
    await waitFor(() => expect(changes()).toHaveLength(1));
    expect(changes()[0].body).toEqual({ channel: "feishu:bot1", chat_id: "g1", user_id: "*", enabled: false, response_mode: "disabled" });
    expect(within(row).getByRole("button", { name: "Off" })).toHaveAttribute("aria-pressed", "true");
    // The row stays busy a moment after the save: the test ends once it settled, not before.
    await waitFor(() => expect(within(row).queryByTestId("group-busy")).not.toBeInTheDocument());
  });
});
