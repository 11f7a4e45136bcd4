import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

class FakeSocket {
  static OPEN = 1;
  static instances: FakeSocket[] = [];
  readyState = 0;
  sent: string[] = [];
  closed = false;
  onopen: (() => void) | null = null;
  onclose: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onmessage: ((message: { data: string }) => void) | null = null;
  constructor(readonly url: string) {
    FakeSocket.instances.push(this);
  }
  send(text: string) {
    this.sent.push(text);
  }
  close() {
    this.closed = true;
    this.readyState = 3;
    this.onclose?.();
  }
  open() {
    this.readyState = 1;
    this.onopen?.();
  }
  /** The server or the network ends the connection. */
  drop() {
    this.readyState = 3;
    this.onclose?.();
  }
}

const latest = () => FakeSocket.instances[FakeSocket.instances.length - 1];

async function loadWs() {
  vi.resetModules();
  return import("./ws");
}

describe("event socket", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    FakeSocket.instances = [];
    vi.stubGlobal("WebSocket", FakeSocket);
    vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.spyOn(console, "log").mockImplementation(() => {});
  });
  afterEach(() => vi.useRealTimers());

  it("reconnects after 1 s, doubling each time up to 30 s, and starts over after an open", async () => {
    const ws = await loadWs();
    const stop = ws.onWsEvent(() => {});
    await vi.advanceTimersByTimeAsync(0);
    expect(FakeSocket.instances).toHaveLength(1);
    expect(latest().url).toBe("ws://localhost:3000/ws/events");

    const waits: number[] = [];
    for (let i = 0; i < 7; i++) {
      latest().drop();
      const before = FakeSocket.instances.length;
      let waited = 0;
      while (FakeSocket.instances.length === before) {
        await vi.advanceTimersByTimeAsync(500);
        waited += 500;
      }
      waits.push(waited);
    }
    expect(waits).toEqual([1000, 2000, 4000, 8000, 16000, 30000, 30000]);

    latest().open();
    latest().drop();
    await vi.advanceTimersByTimeAsync(999);
    const count = FakeSocket.instances.length;
    await vi.advanceTimersByTimeAsync(1);
    expect(FakeSocket.instances.length).toBe(count + 1);
    stop();
  });

  it("gives up after 120 attempts", async () => {
    const ws = await loadWs();
    ws.onWsEvent(() => {});
    await vi.advanceTimersByTimeAsync(0);
    for (let i = 0; i < 120; i++) {
      latest().drop();
      await vi.advanceTimersByTimeAsync(30_000);
    }
    expect(FakeSocket.instances).toHaveLength(121);
    latest().drop();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(FakeSocket.instances).toHaveLength(121);
    expect(console.warn).toHaveBeenCalledWith(expect.stringContaining("Gave up reconnecting after 120 attempts"));
  });

  it("answers ping, passes events on, and closes without reconnecting with the last subscriber", async () => {
    const ws = await loadWs();
    const seen: unknown[] = [];
    const stop = ws.onWsEvent((event) => seen.push(event));
    await vi.advanceTimersByTimeAsync(0);
    const socket = latest();
    socket.open();
    expect(ws.isWsConnected()).toBe(true);
    socket.onmessage?.({ data: JSON.stringify({ event: "ping", data: null }) });
    socket.onmessage?.({ data: "not json" });
    socket.onmessage?.({ data: JSON.stringify({ event: "chat", data: { id: 1 } }) });
    expect(socket.sent).toEqual(["ping"]);
    expect(seen).toEqual([{ event: "chat", data: { id: 1 } }]);
    stop();
    expect(socket.closed).toBe(true);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(FakeSocket.instances).toHaveLength(1);
  });

  it("reconnectWsNow reopens at once with a fresh delay", async () => {
    const ws = await loadWs();
    ws.onWsEvent(() => {});
    await vi.advanceTimersByTimeAsync(0);
    latest().drop();
    await vi.advanceTimersByTimeAsync(1000);
    latest().drop();
    ws.reconnectWsNow();
    await vi.advanceTimersByTimeAsync(0);
    expect(FakeSocket.instances).toHaveLength(3);
    latest().drop();
    await vi.advanceTimersByTimeAsync(1000);
    expect(FakeSocket.instances).toHaveLength(4);
    ws.disconnectWs();
  });

  it("builds wss URLs for https bases and adds the token", async () => {
    const { buildWsUrl } = await loadWs();
    expect(buildWsUrl("https://example.test:8443", "a b")).toBe("wss://example.test:8443/ws/events?token=a%20b");
    expect(buildWsUrl("http://127.0.0.1:18900", null)).toBe("ws://127.0.0.1:18900/ws/events");
  });
});
