import { http, HttpResponse } from "msw";
import { afterEach, describe, expect, it, vi } from "vitest";
import { serveDuringTests } from "../../test/serveDuringTests";
import { ChatEngine, IDLE_TIMEOUT_MS, RESUME_REASON, type EngineHost, type SendRequest } from "./chatEngine";
import { chatStore } from "./chatStore";
import type { ChatConversation, ChatMessage } from "./types";
import { EVENT_WAIT } from "../../test/eventWait";

const BASE = "http://backend.test";
const server = serveDuringTests();
afterEach(() => server.resetHandlers());

function makeHost(open = "c1") {
  const conversations = new Map<string, ChatConversation>([
    ["c1", { id: "c1", title: "t", lastMessage: "", timestamp: 0, messageCount: 0, titleGenerated: true }],
  ]);
  const host: EngineHost & { shown: ChatMessage[]; busy: [string, string][]; ended: string[] } = {
    shown: [],
    busy: [],
    ended: [],
    apiBaseUrl: () => BASE,
    store: chatStore(BASE),
    openConvId: () => open,
    setShown: (_id, messages) => (host.shown = messages),
    shownMessages: () => host.shown,
    getConversation: (id) => conversations.get(id),
    updateConversation: (id, patch) => {
      const c = conversations.get(id)!;
      conversations.set(id, { ...c, ...patch(c) });
    },
    markBusy: (c, client) => host.busy.push([c, client]),
    subAgentsChanged: () => {},
    streamsChanged: () => {},
    streamEnded: (id) => host.ended.push(id),
    reloadProfiles: () => {},
    effects: {},
    t: (key, options) => (options ? `${key} ${JSON.stringify(options)}` : key),
  };
  return { host, conversations };
}

function request(convId = "c1"): SendRequest {
  return {
    convId,
    text: "hello",
    baseMessages: [],
    userMessage: { id: "u", role: "user", content: "hello", timestamp: Date.now() },
    reply: { id: "r", role: "assistant", content: "", timestamp: Date.now(), streaming: true },
    body: { message: "hello", conversation_id: convId },
  };
}

function streamOf(chunks: string[], keepOpen = false): ReadableStream<Uint8Array> {
  const encoder = new TextEncoder();
  return new ReadableStream({
    start(controller) {
      for (const chunk of chunks) controller.enqueue(encoder.encode(chunk));
      if (!keepOpen) controller.close();
    },
  });
}

const replyOf = (messages: ChatMessage[]) => messages.find((m) => m.id === "r")!;

describe("chat engine", () => {
  it("reads a stream to its end, skipping lines after done in the same chunk only", async () => {
    let body: unknown;
    server.use(
      http.post(`${BASE}/api/chat`, async ({ request }) => {
        body = await request.json();
        return new HttpResponse(
          streamOf([
            'data: {"type":"text_delta","content":"Hel"}\ndata: {"type":"heartbeat"}\n',
            'data: {"type":"text_delta","content":"lo"}\ndata: {"type":"done"}\ndata: {"type":"text_delta","content":"SKIPPED"}\n',
            'data: {"type":"text_delta","content":"!"}',
          ]),
        );
      }),
    );
    const { host, conversations } = makeHost();
    const engine = new ChatEngine(host);
    await engine.send(request());
    expect(body).toEqual({ message: "hello", conversation_id: "c1" });
    expect(replyOf(host.shown)).toMatchObject({ content: "Hello!", streaming: false });
    expect(replyOf(chatStore(BASE).messages("c1")).content).toBe("Hello!");
    expect(conversations.get("c1")).toMatchObject({ status: "completed", messageCount: 2, lastMessage: "hello" });
    expect(engine.isStreaming("c1")).toBe(false);
    expect(host.ended).toEqual(["c1"]);
  });

  it("stops a stream on request and keeps what arrived", async () => {
    server.use(
      http.post(`${BASE}/api/chat`, () => new HttpResponse(streamOf(['data: {"type":"text_delta","content":"part"}\n'], true))),
    );
    const { host } = makeHost();
    const engine = new ChatEngine(host);
    const sending = engine.send(request());
    // stopped once "part" is on screen, so what is kept is what arrived
    await vi.waitFor(() => expect(host.shown.find((m) => m.id === "r")?.content).toBe("part"), EVENT_WAIT);
    engine.abort("c1");
    await sending;
    expect(replyOf(host.shown)).toMatchObject({ content: "part", streaming: false });
  });

  it("shows a stopped empty reply as aborted", async () => {
    server.use(http.post(`${BASE}/api/chat`, () => new HttpResponse(streamOf([], true))));
    const { host } = makeHost();
    const engine = new ChatEngine(host);
    const sending = engine.send(request());
    await vi.waitFor(() => expect(engine.hasReader("c1")).toBe(true), EVENT_WAIT);
    engine.abort("c1");
    await sending;
    expect(replyOf(host.shown).content).toBe("（已中止）");
  });

  it("leaves no cache behind for a conversation deleted while it streamed", async () => {
    server.use(http.post(`${BASE}/api/chat`, () => new HttpResponse(streamOf([], true))));
    const { host, conversations } = makeHost();
    const engine = new ChatEngine(host);
    const sending = engine.send(request());
    await vi.waitFor(() => expect(engine.hasReader("c1")).toBe(true), EVENT_WAIT);
    conversations.delete("c1");
    engine.abort("c1", "deleted");
    await sending;
    expect(chatStore(BASE).messages("c1")).toEqual([]);
  });

  it("reports a busy conversation and other refusals", async () => {
    server.use(http.post(`${BASE}/api/chat`, () => HttpResponse.json({ error: "conversation_busy", busy_client_id: "x" }, { status: 409 })));
    const { host, conversations } = makeHost();
    await new ChatEngine(host).send(request());
    expect(host.busy).toEqual([["c1", "x"]]);
    expect(replyOf(host.shown).content).toBe("chat.busyOnOtherDevice");
    expect(conversations.get("c1")?.status).toBe("idle");

    // any other refusal says that no reply came, in the service's words, never the transport's
    for (const [refusal, words] of [
      [() => HttpResponse.json({ error: "session_locked" }, { status: 409 }), "session_locked"],
      [() => new HttpResponse("overloaded", { status: 503 }), "overloaded"],
      [() => HttpResponse.html("<html>502 Bad Gateway</html>", { status: 502 }), "load.refused"],
      [() => HttpResponse.json({ ok: false, error: "the disk is full" }), "the disk is full"],
      [() => HttpResponse.json({ error: "no model configured" }), "no model configured"],
    ] as const) {
      server.use(http.post(`${BASE}/api/chat`, refusal));
      await new ChatEngine(host).send(request());
      expect(replyOf(host.shown).content).toBe(`load.notDone ${JSON.stringify({ what: "chat.noReply", detail: words })}`);
      expect(conversations.get("c1")?.status).toBe("error");
    }
  });

  it("warns when the stream ends with nothing, unless it asked a question", async () => {
    server.use(http.post(`${BASE}/api/chat`, () => new HttpResponse(streamOf(["data: [DONE]\n"]))));
    const { host } = makeHost();
    await new ChatEngine(host).send(request());
    expect(replyOf(host.shown).content).toBe("⚠️ 未收到有效回复，请重试。");

    server.use(http.post(`${BASE}/api/chat`, () => new HttpResponse(streamOf(['data: {"type":"ask_user","question":"Which?"}\n']))));
    await new ChatEngine(host).send(request());
    expect(replyOf(host.shown)).toMatchObject({ content: "", askUser: { question: "Which?" } });
  });

  it("explains a failed connection with the hint the health check picks, then recovers the reply", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      server.use(
        http.post(`${BASE}/api/chat`, () => HttpResponse.error()),
        http.get(`${BASE}/api/health`, () => HttpResponse.json({ status: "ok" })),
        http.get(`${BASE}/api/sessions/c1/history`, () =>
          HttpResponse.json({ messages: [{ id: "h", role: "assistant", content: "recovered answer", timestamp: Date.now() + 1 }] }),
        ),
      );
      const { host } = makeHost();
      const engine = new ChatEngine(host);
      await engine.send(request());
      expect(replyOf(host.shown).content).toMatch(/^连接失败：.+\n\nchat\.backendOnlineUpstreamHint$/);
      await vi.advanceTimersByTimeAsync(3100);
      await vi.waitFor(() => expect(replyOf(host.shown).content).toBe("recovered answer"));
      engine.dispose();
    } finally {
      vi.useRealTimers();
    }
  });

  it("ends a reply as stopped after five minutes without a byte, heartbeats counting as bytes", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      let push!: (text: string) => void;
      server.use(
        http.post(`${BASE}/api/chat`, () => {
          const encoder = new TextEncoder();
          return new HttpResponse(
            new ReadableStream({ start: (c) => void (push = (text) => c.enqueue(encoder.encode(text))) }),
          );
        }),
      );
      const { host } = makeHost();
      const engine = new ChatEngine(host);
      const sending = engine.send(request());
      await vi.waitFor(() => expect(engine.hasReader("c1")).toBe(true));
      await vi.advanceTimersByTimeAsync(IDLE_TIMEOUT_MS - 1000);
      push('data: {"type":"heartbeat"}\n');
      await vi.advanceTimersByTimeAsync(IDLE_TIMEOUT_MS - 1000);
      expect(engine.isStreaming("c1")).toBe(true);
      await vi.advanceTimersByTimeAsync(2000);
      await sending;
      expect(replyOf(host.shown)).toMatchObject({ content: "（已中止）", streaming: false });
    } finally {
      vi.useRealTimers();
    }
  });

  it("after a page resume keeps the reply without an error text and recovers it 4 s later", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      let historyCalls = 0;
      server.use(
        http.post(`${BASE}/api/chat`, () => new HttpResponse(streamOf(['data: {"type":"text_delta","content":"so far"}\n'], true))),
        http.get(`${BASE}/api/sessions/c1/history`, () => {
          historyCalls++;
          return HttpResponse.json({ messages: [{ id: "h", role: "assistant", content: "so far and the rest", timestamp: Date.now() }] });
        }),
      );
      const { host } = makeHost();
      const engine = new ChatEngine(host);
      const sending = engine.send(request());
      await vi.waitFor(() => expect(engine.hasReader("c1")).toBe(true));
      await vi.advanceTimersByTimeAsync(50);
      engine.abortAll(RESUME_REASON);
      await sending;
      expect(replyOf(host.shown)).toMatchObject({ content: "so far", streaming: false });
      await vi.advanceTimersByTimeAsync(3900);
      expect(historyCalls).toBe(0);
      await vi.advanceTimersByTimeAsync(200);
      await vi.waitFor(() => expect(replyOf(host.shown).content).toBe("so far and the rest"));
      engine.dispose();
    } finally {
      vi.useRealTimers();
    }
  });

  it("fills an empty finished reply from the history once", async () => {
    server.use(
      http.post(`${BASE}/api/chat`, () => new HttpResponse(streamOf(['data: {"type":"done"}\n']))),
      http.get(`${BASE}/api/sessions/c1/history`, () =>
        HttpResponse.json({ messages: [{ id: "h", role: "assistant", content: "ok", timestamp: Date.now() + 5 }] }),
      ),
    );
    const { host } = makeHost();
    await new ChatEngine(host).send(request());
    expect(replyOf(host.shown).content).toBe("ok");
  });

  it("streams two conversations at once, each into its own list and status", async () => {
    server.use(
      http.post(`${BASE}/api/chat`, async ({ request }) => {
        const { conversation_id: id } = (await request.json()) as { conversation_id: string };
        return new HttpResponse(streamOf([`data: {"type":"text_delta","content":"answer ${id}"}\n`, 'data: {"type":"done"}\n']));
      }),
    );
    const { host, conversations } = makeHost("c1");
    conversations.set("c2", { id: "c2", title: "b", lastMessage: "", timestamp: 0, messageCount: 0, titleGenerated: true });
    const engine = new ChatEngine(host);
    const second = { ...request("c2"), body: { message: "hello", conversation_id: "c2" } };
    await Promise.all([engine.send(request("c1")), engine.send(second)]);
    expect(replyOf(host.shown).content).toBe("answer c1");
    expect(replyOf(chatStore(BASE).messages("c2")).content).toBe("answer c2");
    expect(conversations.get("c2")?.status).toBe("completed");
    expect(conversations.get("c1")?.status).toBe("completed");
  });
});
