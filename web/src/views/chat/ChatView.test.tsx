import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import type { ChatEndpointSummary } from "../../api/statusData";
import { initI18n } from "../../i18n";
import { serveDuringTests } from "../../test/serveDuringTests";
import { BackendReturnsContext } from "../../ui/backendReturns";
import ChatView, { type ChatViewProps } from "./ChatView";
import { chatStore } from "./chatStore";
import { KEYS } from "./storage";

vi.mock("../../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../platform")>()),
  onWsEvent: () => () => undefined,
}));

initI18n("zh");
const BASE = "http://127.0.0.1:18900";
// the local backend keeps the plain keys
const stored = chatStore(BASE);
const loadConversations = stored.conversations;
const loadMessageCache = stored.messages;

let sessions: Record<string, unknown>;
let chatBodies: Record<string, unknown>[];
let chatStream: () => ReadableStream<Uint8Array>;
let released: (() => void) | null;
const requests: string[] = [];

function sse(events: object[]): string {
  return events.map((e) => `data: ${JSON.stringify(e)}\n`).join("");
}

const server = serveDuringTests(
  http.post("*/api/logs/frontend", () => new HttpResponse(null, { status: 204 })),
  http.get(`${BASE}/api/sessions`, () => HttpResponse.json(sessions)),
  http.get(`${BASE}/api/sessions/:id/history`, () => HttpResponse.json({ messages: [] })),
  http.delete(`${BASE}/api/sessions/:id`, () => HttpResponse.json({ ok: true })),
  http.get(`${BASE}/api/chat/busy`, () => HttpResponse.json({ busy_conversations: [] })),
  http.get(`${BASE}/api/agents/profiles`, () =>
    HttpResponse.json({ profiles: [{ id: "coder", name: "Coder", icon: "🤖", description: "writes code" }] }),
  ),
  http.get(`${BASE}/api/stats/tokens/context`, () => HttpResponse.json({ context_tokens: 0, context_limit: 0 })),
  http.post(`${BASE}/api/sessions/generate-title`, () => HttpResponse.json({ title: "Generated" })),
  http.post(`${BASE}/api/chat`, async ({ request }) => {
    chatBodies.push((await request.json()) as Record<string, unknown>);
    return new HttpResponse(chatStream());
  }),
);

function streamOf(text: string, hold = false): ReadableStream<Uint8Array> {
  return new ReadableStream({
    start(controller) {
      controller.enqueue(new TextEncoder().encode(text));
      if (!hold) controller.close();
      else released = () => controller.close();
    },
  });
}

beforeEach(() => {
  sessions = { sessions: [], ready: false };
  chatBodies = [];
  released = null;
  requests.length = 0;
  chatStream = () => streamOf(sse([{ type: "text_delta", content: "Hi there" }, { type: "done" }]));
  server.events.on("request:start", ({ request }) => void requests.push(`${request.method} ${new URL(request.url).pathname}`));
});
afterEach(() => {
  server.resetHandlers();
  server.events.removeAllListeners();
});

const endpoint = (name: string, model: string, health?: string): ChatEndpointSummary => ({
  name,
  provider: "p",
  apiType: "openai",
  baseUrl: "",
  model,
  keyEnv: "",
  keyPresent: true,
  ...(health ? { health: { status: health, latencyMs: 5, error: null } } : {}),
});
const ENDPOINTS = [endpoint("main", "m-1", "healthy"), endpoint("backup", "m-2")];

function renderView(props: Partial<ChatViewProps> = {}) {
  const askConfirm = vi.fn((_message: string, onConfirm: () => void) => onConfirm());
  const view = render(
    <ChatView
      {...({
        serviceRunning: true,
        apiBaseUrl: BASE,
        visible: true,
        multiAgentEnabled: false,
        endpoints: ENDPOINTS,
        askConfirm,
        ...props,
      } as unknown as ChatViewProps)}
    />,
  );
  return { ...view, askConfirm };
}

/** A reply stream the test feeds event by event. */
function feedStream() {
  let controller!: ReadableStreamDefaultController<Uint8Array>;
  const stream = new ReadableStream<Uint8Array>({ start: (c) => void (controller = c) });
  return {
    stream,
    push: (events: object[]) => controller.enqueue(new TextEncoder().encode(sse(events))),
    close: () => controller.close(),
  };
}

/** jsdom lays nothing out: the pane gets a content height and a scroll position the test controls. */
function layOut(pane: HTMLElement, contentHeight: () => number) {
  let top = 0;
  Object.defineProperty(pane, "scrollHeight", { configurable: true, get: contentHeight });
  Object.defineProperty(pane, "clientHeight", { configurable: true, get: () => 200 });
  Object.defineProperty(pane, "scrollTop", { configurable: true, get: () => top, set: (value: number) => void (top = value) });
  pane.scrollTo = ((options: ScrollToOptions) => void (top = options.top ?? top)) as typeof pane.scrollTo;
}

const composer = () => screen.getByPlaceholderText(/输入消息|Enter 排队/) as HTMLTextAreaElement;

function typeAndEnter(text: string) {
  fireEvent.change(composer(), { target: { value: text } });
  fireEvent.keyDown(composer(), { key: "Enter" });
}

describe("conversation list", () => {
  it("says when the backend's sessions could not be read, instead of no conversations, and reads them again", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    server.use(http.get(`${BASE}/api/sessions`, () => new HttpResponse("<html>down</html>", { status: 502 }), { once: true }));
    sessions = { sessions: [{ id: "s1", title: "旅行计划", lastMessage: "", timestamp: 1, messageCount: 0 }], ready: true };
    renderView();
    const failure = await screen.findByRole("alert");
    expect(screen.queryByText("暂无数据")).toBeNull();
    fireEvent.click(within(failure).getByRole("button", { name: "重试" }));
    expect(await screen.findByText("旅行计划")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
  });
  it("reads the sessions again by itself when the service comes back after they could not be reached", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    server.use(http.get(`${BASE}/api/sessions`, () => HttpResponse.error(), { once: true }));
    sessions = { sessions: [{ id: "s1", title: "旅行计划", lastMessage: "", timestamp: 1, messageCount: 0 }], ready: true };
    const view = (returns: number) => (
      <BackendReturnsContext.Provider value={returns}>
        <ChatView {...({ serviceRunning: true, apiBaseUrl: BASE, visible: true, multiAgentEnabled: false, endpoints: ENDPOINTS, askConfirm: vi.fn() } as unknown as ChatViewProps)} />
      </BackendReturnsContext.Provider>
    );
    const { rerender } = render(view(0));
    await screen.findByRole("alert");
    rerender(view(1));
    expect(await screen.findByText("旅行计划")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("conversation list kept in a store that refuses writes", () => {
  it("still changes on the page", async () => {
    const original = Storage.prototype.setItem;
    const refuse = vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
      if (key === KEYS.conversations) throw new DOMException("full", "QuotaExceededError");
      original.call(this, key, value);
    });
    renderView();
    typeAndEnter("Hello backend");
    await screen.findByText("Hi there");
    expect(within(screen.getByTestId("conversation-sidebar")).getByText("Hello backend", { selector: ".font-medium" })).toBeInTheDocument();
    expect(localStorage.getItem(KEYS.conversations)).toBeNull();
    // the page's memory of the refused list ends with a list the store keeps
    refuse.mockRestore();
    act(() => void stored.changeConversations(() => []));
  });
});

describe("a question to the user with one choice that cannot be read", () => {
  const OPTIONS = [{ id: "left", label: "Left" }, { label: "no id" }, { id: "right", label: "Right" }];
  it.each([
    [
      "asked in the reply",
      () => {
        chatStream = () => streamOf(sse([{ type: "ask_user", question: "Which way?", options: OPTIONS }, { type: "done" }]));
        renderView();
        typeAndEnter("Go");
      },
    ],
    [
      "kept in the conversation's history",
      () => {
        stored.changeConversations(() => [{ id: "c1", title: "Trip", lastMessage: "", timestamp: 1, messageCount: 2 }]);
        stored.setActiveId("c1");
        server.use(
          http.get(`${BASE}/api/sessions/c1/history`, () =>
            HttpResponse.json({
              messages: [
                { id: "h1", role: "user", content: "Go", timestamp: 1 },
                { id: "h2", role: "assistant", content: "", timestamp: 2, ask_user: { question: "Which way?", options: OPTIONS } },
              ],
            }),
          ),
        );
        renderView();
      },
    ],
  ])("offers the others when %s, and sends the one clicked", async (_where, ask) => {
    ask();
    const right = await screen.findByRole("button", { name: /Right/ });
    expect(screen.getByRole("button", { name: /Left/ })).toBeInTheDocument();
    expect(screen.queryByText("no id")).toBeNull();
    fireEvent.click(right);
    await waitFor(() => expect(chatBodies.at(-1)).toMatchObject({ message: "right" }));
  });
});

describe("what the user decides while a reply streams", () => {
  it.each([
    {
      name: "skipping a running step",
      path: "skip",
      event: { type: "tool_call_start", tool: "run_shell", id: "call-1", args: {} },
      decide: () => fireEvent.click(screen.getByTitle("Skip this step")),
      body: (conversation: unknown) => ({ conversation_id: conversation, reason: "用户从界面跳过步骤" }),
    },
    {
      name: "allowing a tool the agent asks for",
      path: "security-confirm",
      event: { type: "security_confirm", tool: "run_shell", id: "confirm-1", reason: "writes files", risk_level: "high" },
      decide: () => fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "允许" })),
      body: () => ({ confirm_id: "confirm-1", decision: "allow" }),
    },
  ])("$name goes to the backend's chat", async ({ path, event, decide, body }) => {
    const sent: unknown[] = [];
    server.use(
      http.post(`${BASE}/api/chat/${path}`, async ({ request }) => {
        sent.push(await request.json());
        return HttpResponse.json({ ok: true });
      }),
    );
    const feed = feedStream();
    chatStream = () => feed.stream;
    renderView();
    typeAndEnter("Do it");
    act(() => feed.push([{ type: "iteration_start", iteration: 1 }, event]));
    await waitFor(decide);
    await waitFor(() => expect(sent).toEqual([body(chatBodies[0].conversation_id)]));
    act(() => feed.close());
  });
});

describe("chat view", () => {
  it("keeps the composer at its row height when it is mounted while hidden (nothing measured yet)", () => {
    renderView();
    // jsdom measures every box as 0, as a hidden view does in a browser.
    expect(composer().style.height).not.toBe("0px");
  });

  it("grows the empty composer to show its whole placeholder where it wraps, and with the text once typed", () => {
    // a composer 20 characters wide with 21 px lines; the engine measures the text, never the placeholder
    Object.defineProperty(HTMLTextAreaElement.prototype, "scrollHeight", {
      configurable: true,
      get(this: HTMLTextAreaElement) {
        return 21 * Math.max(1, Math.ceil(this.value.length / 20));
      },
    });
    onTestFinished(() => void delete (HTMLTextAreaElement.prototype as { scrollHeight?: number }).scrollHeight);
    renderView();
    expect(composer().placeholder.length).toBeGreaterThan(20);
    expect(composer().style.height).toBe("42px");
    fireEvent.change(composer(), { target: { value: "hi" } });
    expect(composer().style.height).toBe("21px");
    expect(composer().value).toBe("hi");
  });

  it("opens the conversation sidebar at the start only where it fits beside the messages", () => {
    // a wide window, but the view only 462 px wide (the smallest window with the sidebar expanded)
    const measure = vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      return { width: this.dataset.testid === "chat-view" ? 462 : 0 } as DOMRect;
    });
    onTestFinished(() => measure.mockRestore());
    renderView();
    expect(screen.queryByTestId("conversation-sidebar")).toBeNull();
  });

  it("sends a first message into a new conversation and shows the streamed reply", async () => {
    renderView();
    typeAndEnter("  Hello backend  ");
    await screen.findByText("Hi there");
    expect(chatBodies[0]).toMatchObject({
      message: "Hello backend",
      mode: "agent",
      plan_mode: false,
      endpoint: null,
      thinking_mode: null,
      thinking_depth: "medium",
    });
    expect(chatBodies[0]).not.toHaveProperty("agent_profile_id");
    expect(typeof chatBodies[0].client_id).toBe("string");
    const [conversation] = loadConversations();
    expect(conversation).toMatchObject({ title: "Hello backend", messageCount: 3, status: "completed" });
    expect(chatBodies[0].conversation_id).toBe(conversation.id);
    expect(requests).not.toContain("POST /api/sessions/generate-title");
    await waitFor(() => expect(loadMessageCache(conversation.id).map((m) => m.content)).toEqual(["Hello backend", "Hi there"]));
  });

  it("queues a message typed while the reply streams and sends it to the same conversation afterwards", async () => {
    chatStream = () => streamOf(sse([{ type: "text_delta", content: "first answer" }]), true);
    renderView();
    typeAndEnter("one");
    await screen.findByText("first answer");
    typeAndEnter("two");
    expect(await screen.findByTestId("queue-list")).toHaveTextContent("two");
    expect(chatBodies).toHaveLength(1);
    chatStream = () => streamOf(sse([{ type: "text_delta", content: "second answer" }, { type: "done" }]));
    act(() => released?.());
    await screen.findByText("second answer");
    expect(chatBodies.map((b) => b.message)).toEqual(["one", "two"]);
    expect(chatBodies[1].conversation_id).toBe(chatBodies[0].conversation_id);
  });

  it("sends the first message of a new conversation with the endpoint chosen before it", async () => {
    renderView();
    fireEvent.click(await screen.findByRole("button", { name: /自动选择/ }));
    fireEvent.click(await screen.findByRole("menuitem", { name: /m-2/ }));
    fireEvent.change(composer(), { target: { value: "x" } });
    expect(screen.getByRole("button", { name: /m-2/ })).toBeInTheDocument();
    typeAndEnter("Hello");
    await waitFor(() => expect(chatBodies[0]).toMatchObject({ message: "Hello", endpoint: "backup" }));
  });

  it("runs slash commands locally and sends unknown ones as written", async () => {
    renderView();
    fireEvent.change(composer(), { target: { value: "/mo" } });
    expect(screen.getByTestId("slash-menu")).toHaveTextContent("/model");
    fireEvent.keyDown(composer(), { key: "Enter" });
    expect(await screen.findByText(/可用端点: auto, main, backup/)).toBeInTheDocument();
    typeAndEnter("/THINKING ON");
    expect(await screen.findByText("思考模式已设置为: 开启")).toBeInTheDocument();
    expect(localStorage.getItem(KEYS.thinkingMode)).toBe("on");
    typeAndEnter("/unknown text");
    await waitFor(() => expect(chatBodies[0]).toMatchObject({ message: "/unknown text", thinking_mode: "on" }));
    expect(composer().value).toBe("");
  });

  it("empties the local list when the backend reports a new data epoch", async () => {
    localStorage.setItem(KEYS.dataEpoch, "old");
    localStorage.setItem(KEYS.conversations, JSON.stringify([{ id: "c1", title: "Kept?", lastMessage: "", timestamp: 1, messageCount: 2 }]));
    localStorage.setItem("chat_msgs_c1", "[]");
    sessions = { sessions: [{ id: "c1", title: "Remote" }], ready: true, data_epoch: "new" };
    renderView();
    await waitFor(() => expect(loadConversations()).toEqual([]));
    expect(localStorage.getItem("chat_msgs_c1")).toBeNull();
    expect(localStorage.getItem(KEYS.dataEpoch)).toBe("new");
  });

  it("keeps a title the user set through a synchronisation and follows the backend's otherwise", async () => {
    localStorage.setItem(
      KEYS.conversations,
      JSON.stringify([
        { id: "a", title: "Mine", lastMessage: "", timestamp: 1, messageCount: 0, titleGenerated: true },
        { id: "b", title: "Old", lastMessage: "", timestamp: 1, messageCount: 0 },
        { id: "local", title: "Local only", lastMessage: "", timestamp: 1, messageCount: 0 },
      ]),
    );
    sessions = { sessions: [{ id: "b", title: "New B", timestamp: 5 }, { id: "a", title: "Remote A" }], ready: true };
    renderView();
    await waitFor(() => expect(loadConversations().map((c) => c.title)).toEqual(["New B", "Mine", "Local only"]));
    expect(localStorage.getItem(KEYS.activeConv)).toBe("b");
  });

  it("gives a conversation made with the new-conversation action a generated title after its first exchange", async () => {
    renderView();
    fireEvent.click(screen.getByTitle("新对话"));
    await waitFor(() => expect(loadConversations()).toHaveLength(1));
    typeAndEnter("What is up");
    await screen.findByText("Hi there");
    await waitFor(() => expect(loadConversations()[0]).toMatchObject({ title: "Generated", titleGenerated: true, messageCount: 2 }));
  });

  it("opening a conversation without a live stream drops the sub-agent chips of its earlier stream", async () => {
    chatStream = () =>
      streamOf(sse([{ type: "agent_handoff", to_agent: "researcher", reason: "look it up" }, { type: "text_delta", content: "Hi there" }, { type: "done" }]));
    renderView();
    typeAndEnter("Find it");
    await screen.findByText("Hi there");
    expect(screen.getByText(/researcher/)).toBeInTheDocument();
    fireEvent.click(screen.getByTitle("新对话"));
    await waitFor(() => expect(loadConversations()).toHaveLength(2));
    fireEvent.click(screen.getByText("Find it", { selector: ".font-medium" })); // the list entry's title
    await screen.findByText("Hi there");
    expect(screen.queryByText(/researcher/)).toBeNull();
  });

  it("fetches the history when the cache is shorter than the known count, and deletes the open conversation", async () => {
    localStorage.setItem(
      KEYS.conversations,
      JSON.stringify([
        { id: "a", title: "A", lastMessage: "", timestamp: 2, messageCount: 2 },
        { id: "b", title: "B", lastMessage: "", timestamp: 1, messageCount: 0 },
      ]),
    );
    localStorage.setItem(KEYS.activeConv, "a");
    localStorage.setItem("chat_msgs_a", JSON.stringify([{ id: "u1", role: "user", content: "cached question", timestamp: 1 }]));
    localStorage.setItem("chat_msgs_b", JSON.stringify([{ id: "u2", role: "user", content: "b question", timestamp: 1 }]));
    sessions = { sessions: [], ready: false };
    server.use(
      http.get(`${BASE}/api/sessions/a/history`, () =>
        HttpResponse.json({
          messages: [
            { id: "h1", role: "user", content: "cached question", timestamp: 1 },
            { id: "h2", role: "assistant", content: "server answer", timestamp: 2 },
          ],
        }),
      ),
    );
    const { askConfirm } = renderView();
    await screen.findByText("server answer");
    fireEvent.contextMenu(screen.getAllByTestId("conversation-item")[0]);
    fireEvent.click(screen.getByRole("menuitem", { name: "删除" }));
    expect(askConfirm.mock.calls[0][0]).toBe("确定要删除对话「A」吗？删除后无法恢复。");
    await screen.findByText("b question");
    expect(loadConversations().map((c) => c.id)).toEqual(["b"]);
    expect(localStorage.getItem("chat_msgs_a")).toBeNull();
    await waitFor(() => expect(requests).toContain("DELETE /api/sessions/a"));
    expect(localStorage.getItem(KEYS.activeConv)).toBe("b");
  });

  it("sends a message queued in one conversation to it after its stream, while another one is shown", async () => {
    localStorage.setItem(
      KEYS.conversations,
      JSON.stringify([
        { id: "a", title: "A", lastMessage: "", timestamp: 2, messageCount: 0 },
        { id: "b", title: "B", lastMessage: "", timestamp: 1, messageCount: 1 },
      ]),
    );
    localStorage.setItem(KEYS.activeConv, "a");
    localStorage.setItem("chat_msgs_b", JSON.stringify([{ id: "u2", role: "user", content: "b question", timestamp: 1 }]));
    chatStream = () => streamOf(sse([{ type: "text_delta", content: "first answer" }]), true);
    renderView();
    typeAndEnter("one");
    await screen.findByText("first answer");
    typeAndEnter("two");
    await screen.findByTestId("queue-list");
    fireEvent.click(screen.getByText("B"));
    await screen.findByText("b question");
    chatStream = () => streamOf(sse([{ type: "text_delta", content: "second answer" }, { type: "done" }]));
    act(() => released?.());
    await waitFor(() => expect(chatBodies).toHaveLength(2));
    expect(chatBodies[1]).toMatchObject({ conversation_id: "a", message: "two" });
    await waitFor(() => expect(loadMessageCache("a").map((m) => m.content)).toEqual(["one", "first answer", "two", "second answer"]));
    expect(screen.queryByText("second answer")).toBeNull();
    expect(loadMessageCache("b").map((m) => m.content)).toEqual(["b question"]);
  });

  it("inserts with Ctrl+Enter while streaming and stops locally when the cancel request fails", async () => {
    const inserts: unknown[] = [];
    server.use(
      http.post(`${BASE}/api/chat/insert`, async ({ request }) => {
        inserts.push(await request.json());
        return HttpResponse.json({ ok: true });
      }),
      http.post(`${BASE}/api/chat/cancel`, () => new HttpResponse("nope", { status: 500 })),
    );
    chatStream = () => streamOf(sse([{ type: "text_delta", content: "first answer" }]), true);
    renderView();
    typeAndEnter("one");
    await screen.findByText("first answer");
    fireEvent.change(composer(), { target: { value: "and more" } });
    fireEvent.keyDown(composer(), { key: "Enter", ctrlKey: true });
    await waitFor(() => expect(inserts).toHaveLength(1));
    const conversationId = chatBodies[0].conversation_id;
    expect(inserts[0]).toEqual({ conversation_id: conversationId, message: "and more" });
    const rows = () => [...document.querySelectorAll("[data-role]")].map((row) => row.getAttribute("data-role"));
    expect(rows()).toEqual(["user", "user", "assistant"]);
    fireEvent.click(screen.getByTitle("停止生成"));
    await waitFor(() => expect(screen.getByTitle("发送")).toBeInTheDocument());
    expect(screen.getByText("first answer")).toBeInTheDocument();
    expect(loadConversations()[0].status).toBe("completed");
  });

  it("keeps an endpoint and a profile chosen before any conversation exists for the first send", async () => {
    renderView({ multiAgentEnabled: true });
    typeAndEnter("/model backup");
    expect(await screen.findByText("已切换到端点: backup")).toBeInTheDocument();
    fireEvent.click(await screen.findByRole("button", { name: /默认 Agent/ }));
    fireEvent.click(screen.getByRole("menuitem", { name: /Coder/ }));
    expect(screen.getByRole("button", { name: /Coder/ })).toBeInTheDocument();
    typeAndEnter("Hello backend");
    await screen.findByText("Hi there");
    expect(chatBodies[0]).toMatchObject({ message: "Hello backend", endpoint: "backup", agent_profile_id: "coder" });
    expect(loadConversations()[0]).toMatchObject({ endpointId: "backup", agentProfileId: "coder" });
  });

  it("shows the shell's endpoints with their health in the picker", async () => {
    renderView();
    fireEvent.click(screen.getByRole("button", { name: /自动选择/ }));
    expect(screen.getAllByRole("menuitem").map((item) => item.textContent)).toEqual([
      "✓ 自动选择",
      "🟢 m-1 main",
      "⚪ m-2 backup",
    ]);
  });

  it("lets the user scroll back while a reply streams and follows again at the bottom", async () => {
    const feed = feedStream();
    chatStream = () => feed.stream;
    const { container } = renderView();
    const pane = container.querySelector(".chat-pane") as HTMLElement;
    let height = 1000;
    layOut(pane, () => height);
    typeAndEnter("one");
    act(() => feed.push([{ type: "text_delta", content: "first part" }]));
    await screen.findByText("first part");
    pane.scrollTop = 100;
    fireEvent.scroll(pane);
    height = 1400;
    act(() => feed.push([{ type: "text_delta", content: " and more" }]));
    await screen.findByText("first part and more");
    expect(pane.scrollTop).toBe(100);

    pane.scrollTop = height - 200;
    fireEvent.scroll(pane);
    height = 1800;
    act(() => feed.push([{ type: "text_delta", content: " to the end" }, { type: "done" }]));
    await screen.findByText("first part and more to the end");
    await waitFor(() => expect(pane.scrollTop).toBe(1800));
    act(() => feed.close());
  });

  it("a stop whose cancel request fails late leaves the queued message's reply that started meanwhile running", async () => {
    let failCancel: () => void = () => undefined;
    server.use(
      http.post(`${BASE}/api/chat/cancel`, async () => {
        await new Promise<void>((done) => (failCancel = done));
        return new HttpResponse("nope", { status: 500 });
      }),
    );
    const first = feedStream();
    const second = feedStream();
    const streams = [first.stream, second.stream];
    chatStream = () => streams.shift()!;
    renderView();
    typeAndEnter("one");
    act(() => first.push([{ type: "text_delta", content: "first answer" }]));
    await screen.findByText("first answer");
    typeAndEnter("two");
    await screen.findByTestId("queue-list");
    fireEvent.click(screen.getByTitle("停止生成"));
    await waitFor(() => expect(requests).toContain("POST /api/chat/cancel"));
    act(() => first.close());
    await waitFor(() => expect(chatBodies).toHaveLength(2));
    act(() => second.push([{ type: "text_delta", content: "second answer" }]));
    await screen.findByText("second answer");
    await act(async () => failCancel());
    act(() => second.push([{ type: "text_delta", content: " goes on" }]));
    await screen.findByText("second answer goes on");
    expect(screen.getByTitle("停止生成")).toBeInTheDocument();
    act(() => second.close());
  });

  it("a follow-scroll that was due when the user scrolled up leaves the pane where the user put it", async () => {
    const feed = feedStream();
    chatStream = () => feed.stream;
    const { container } = renderView();
    const pane = container.querySelector(".chat-pane") as HTMLElement;
    let height = 1000;
    layOut(pane, () => height);
    // the clock stands still, so the second piece's follow is throttled, and it runs when the test says so
    const now = Date.now();
    vi.spyOn(Date, "now").mockImplementation(() => now);
    const follows: (() => void)[] = [];
    const realSetTimeout = window.setTimeout;
    vi.spyOn(window, "setTimeout").mockImplementation(((callback: () => void, ms?: number) => {
      if (ms === undefined || ms <= 0 || ms > 120) return realSetTimeout(callback, ms);
      follows.push(callback);
      return 0;
    }) as typeof window.setTimeout);
    typeAndEnter("one");
    act(() => feed.push([{ type: "text_delta", content: "first part" }]));
    await screen.findByText("first part");
    height = 1400;
    act(() => feed.push([{ type: "text_delta", content: " and more" }]));
    await screen.findByText("first part and more");
    await waitFor(() => expect(follows.length).toBeGreaterThan(0));
    pane.scrollTop = 100;
    fireEvent.scroll(pane);
    act(() => follows.forEach((follow) => follow()));
    expect(pane.scrollTop).toBe(100);
    act(() => feed.close());
  });

  it("stops only the stream the user stopped, not the queued message's stream that followed it", async () => {
    let cancels = 0;
    server.use(
      http.post(`${BASE}/api/chat/cancel`, () => {
        cancels++;
        return HttpResponse.json({ ok: true });
      }),
    );
    const first = feedStream();
    const second = feedStream();
    const streams = [first.stream, second.stream];
    chatStream = () => streams.shift()!;
    renderView();
    typeAndEnter("one");
    act(() => first.push([{ type: "text_delta", content: "first answer" }]));
    await screen.findByText("first answer");
    typeAndEnter("two");
    await screen.findByTestId("queue-list");
    // the 2 s check after a successful cancel runs when the test says so
    const checks: (() => void)[] = [];
    const realSetTimeout = globalThis.setTimeout;
    vi.spyOn(globalThis, "setTimeout").mockImplementation(((callback: () => void, ms?: number) => {
      if (ms !== 2000) return realSetTimeout(callback, ms);
      checks.push(callback);
      return 0;
    }) as typeof setTimeout);
    fireEvent.click(screen.getByTitle("停止生成"));
    await waitFor(() => expect(checks).toHaveLength(1));
    // the stopped reply ends by itself before the check, and the queued message goes out
    act(() => first.close());
    await waitFor(() => expect(chatBodies).toHaveLength(2));
    act(() => second.push([{ type: "text_delta", content: "second answer" }]));
    await screen.findByText("second answer");
    await act(async () => checks[0]());
    act(() => second.push([{ type: "text_delta", content: " goes on" }]));
    await screen.findByText("second answer goes on");
    expect(screen.getByTitle("停止生成")).toBeInTheDocument();
    expect(loadConversations()[0].status).toBe("running");
    act(() => second.close());
  });
});
