import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import { EVENT_WAIT } from "../test/eventWait";

type Relay = (payload: Record<string, unknown>, shell: FakeShell) => unknown;

describe("loopback requests in the desktop shell", () => {
  let shell: FakeShell;
  let relay: Relay;
  let nativeFetch: ReturnType<typeof vi.fn>;
  const originalFetch = window.fetch;

  beforeEach(async () => {
    vi.resetModules();
    nativeFetch = vi.fn(async () => new Response("native"));
    window.fetch = nativeFetch as unknown as typeof fetch;
    shell = installFakeShell((cmd, payload, fake) => {
      if (cmd !== "backend_fetch") throw new Error(`unexpected ${cmd}`);
      return relay(payload, fake);
    });
    const { installLocalFetchOverride } = await import("./localFetch");
    await installLocalFetchOverride();
  });

  afterEach(() => {
    shell.uninstall();
    window.fetch = originalFetch;
  });

  it("relays through backend_fetch and streams the body from channel messages", async () => {
    relay = (payload, fake) => {
      fake.send(payload.onEvent, { event: "chunk", data: { text: "data: 你" } }); // before the answer
      setTimeout(() => {
        fake.send(payload.onEvent, { event: "chunk", data: { text: "好\n" } });
        fake.send(payload.onEvent, { event: "done" });
      }, 5);
      return { status: 404, headers: { "content-type": "text/event-stream", "x-empty": "" } };
    };
    const response = await fetch("http://127.0.0.1:18900/api/chat", {
      method: "POST",
      headers: [["X-Trace", "a"], ["x-trace", "b"]],
      body: '{"q":1}',
    });
    expect(response.status).toBe(404);
    expect(response.headers.get("content-type")).toBe("text/event-stream");
    expect(await response.text()).toBe("data: 你好\n");
    expect(shell.posted[0].payload).toEqual({
      onEvent: expect.stringMatching(/^__CHANNEL__:\d+$/),
      url: "http://127.0.0.1:18900/api/chat",
      method: "POST",
      headers: { "x-trace": "a, b" },
      body: '{"q":1}',
    });
    expect(nativeFetch).not.toHaveBeenCalled();
  });

  it.each([
    ["a remote host", "https://example.com/api", undefined],
    ["a longer host name", "http://localhost.example.com/", undefined],
    ["a form-data body", "http://localhost:18900/upload", new FormData()],
  ])("sends %s to the browser's own fetch", async (_name, url, body) => {
    relay = () => {
      throw new Error("must not relay");
    };
    await fetch(url, body ? { method: "POST", body } : undefined);
    expect(nativeFetch).toHaveBeenCalledTimes(1);
    expect(shell.posted).toHaveLength(0);
  });

  it("fails with the command's plain error text", async () => {
    relay = () => {
      throw new Error("backend_fetch only allows localhost URLs");
    };
    await expect(fetch("https://127.0.0.1:18900/api/health")).rejects.toBe("backend_fetch only allows localhost URLs");
  });

  it("fails the body with the relay's error message", async () => {
    relay = (payload, fake) => {
      setTimeout(() => {
        fake.send(payload.onEvent, { event: "chunk", data: { text: "part" } });
        fake.send(payload.onEvent, { event: "error", data: { message: "connection reset" } });
      }, 1);
      return { status: 200, headers: {} };
    };
    const response = await fetch("http://localhost/x");
    await expect(response.text()).rejects.toThrow("connection reset");
  });

  it("rejects on an abort before the answer, and ignores an abort after it", async () => {
    let answer!: (value: unknown) => void;
    relay = () => new Promise((resolve) => (answer = resolve));
    const early = new AbortController();
    const pending = fetch("http://localhost:18900/api/slow", { signal: early.signal });
    await vi.waitFor(() => expect(answer).toBeTypeOf("function"), EVENT_WAIT);
    early.abort();
    await expect(pending).rejects.toMatchObject({ name: "AbortError" });

    const late = new AbortController();
    relay = (payload, fake) => {
      setTimeout(() => {
        late.abort();
        fake.send(payload.onEvent, { event: "chunk", data: { text: "still here" } });
        fake.send(payload.onEvent, { event: "done" });
      }, 1);
      return { status: 200, headers: {} };
    };
    const response = await fetch("http://localhost:18900/api/stream", { signal: late.signal });
    expect(await response.text()).toBe("still here");

    const already = new AbortController();
    already.abort();
    await expect(fetch("http://localhost/x", { signal: already.signal })).rejects.toMatchObject({ name: "AbortError" });
  });

  it("rejects a request whose time limit passed as a time-out, not as an abort", async () => {
    relay = () => new Promise(() => undefined);
    const { timeLimit } = await import("./timeLimit");
    await expect(fetch("http://localhost:18900/api/slow", { signal: timeLimit(5) })).rejects.toMatchObject({ name: "TimeoutError" });
  });

  it("passes the page's own time limit to the shell, and none when the page set none", async () => {
    relay = (payload, fake) => {
      fake.send(payload.onEvent, { event: "done" });
      return { status: 200, headers: {} };
    };
    const { timeLimit } = await import("./timeLimit");
    await fetch("http://127.0.0.1:18900/api/a", { signal: timeLimit(60_000) });
    await fetch("http://127.0.0.1:18900/api/b", { signal: timeLimit(1500) });
    await fetch("http://127.0.0.1:18900/api/c", { signal: new AbortController().signal });
    await fetch("http://127.0.0.1:18900/api/d");
    expect(shell.posted.map((message) => message.payload.timeoutSecs)).toEqual([60, 2, undefined, undefined]);
    expect(shell.posted.filter((message) => "timeoutSecs" in message.payload)).toHaveLength(2);
  });

  const BASE = "http://127.0.0.1:18900";
  it.each([
    [
      "identity compile",
      "/api/identity/compile?mode=llm",
      60,
      '{"mode_used":"llm"}',
      async () => (await import("../views/identity/identityApi")).identityApi(BASE).compile("llm"),
    ],
    [
      "skill organise",
      "/api/chat",
      120,
      "data: done\n",
      async () => {
        const { askAiToOrganize } = await import("../views/skills/skillApi");
        await askAiToOrganize({ apiBaseUrl: BASE } as Parameters<typeof askAiToOrganize>[0], "tidy up");
      },
    ],
    [
      "memory review",
      "/api/memories/review",
      180,
      '{"reviewed":1,"kept":1,"deleted":0,"updated":0}',
      async () => (await import("../views/wizard-steps/personaActions")).reviewMemories(BASE),
    ],
    [
      "plug-in install",
      "/api/plugins/install",
      300,
      "{}",
      async () => (await import("../views/plugins/pluginsApi")).install(BASE, "some-plugin"),
    ],
    [
      "hub install",
      "/api/hub/skills/pdf%2Fkit/install",
      120,
      '{"skill_name":"pdf"}',
      async () => (await import("../views/hub_store/hubInstall")).installFromHub(BASE, "skills", "pdf/kit"),
    ],
  ])("the %s waits as long as the shell lets it", async (_name, path, seconds, body, call) => {
    relay = (payload, fake) => {
      fake.send(payload.onEvent, { event: "chunk", data: { text: body } });
      fake.send(payload.onEvent, { event: "done" });
      // the chat answers as a stream of events, the others in JSON
      return { status: 200, headers: { "content-type": body.startsWith("data:") ? "text/event-stream" : "application/json" } };
    };
    await call();
    expect(shell.posted[0].payload).toMatchObject({ url: `${BASE}${path}`, timeoutSecs: seconds });
  });

  it("answers a 204 without a body", async () => {
    relay = (payload, fake) => {
      fake.send(payload.onEvent, { event: "done" });
      return { status: 204, headers: {} };
    };
    const response = await fetch("http://127.0.0.1:18900/api/item", { method: "DELETE" });
    expect(response.status).toBe(204);
    expect(await response.text()).toBe("");
  });

  it.each([
    ["a status that is not a number", { status: "200", headers: {} }],
    ["no answer at all", null],
    ["a status out of range", { status: 1000, headers: {} }],
  ])("fails a request whose answer head has %s", async (_name, head) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    relay = () => head;
    await expect(fetch("http://127.0.0.1:18900/api/item")).rejects.toThrow(/Unexpected answer from backend_fetch/);
  });

  it("fails the body on a chunk that carries no text, and ignores events it does not know", async () => {
    relay = (payload, fake) => {
      setTimeout(() => {
        fake.send(payload.onEvent, { event: "progress", data: 5 });
        fake.send(payload.onEvent, { event: "chunk", data: { text: "ok " } });
        fake.send(payload.onEvent, { event: "chunk", data: { bytes: [1, 2] } });
      }, 5);
      return { status: 200, headers: {} };
    };
    const response = await fetch("http://127.0.0.1:18900/api/item");
    await expect(response.text()).rejects.toThrow(/unreadable message/);
  });
});
