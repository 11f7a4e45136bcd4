import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { http, HttpResponse } from "msw";
import { setupServer } from "msw/node";
import { createLogger, FLUSH_DELAY_MS, renderEntry } from "./logger";

describe("logger batching", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, "log").mockImplementation(() => {});
    vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => vi.useRealTimers());

  it("uploads ten info lines as one batch as soon as the tenth arrives", async () => {
    const upload = vi.fn().mockResolvedValue(undefined);
    const log = createLogger({ capacity: 100, upload });
    for (let i = 1; i <= 9; i++) log.info("App", `line ${i}`);
    await vi.advanceTimersByTimeAsync(0);
    expect(upload).not.toHaveBeenCalled();
    log.info("App", "line 10");
    await vi.advanceTimersByTimeAsync(0);
    expect(upload).toHaveBeenCalledTimes(1);
    expect(upload.mock.calls[0][0]).toHaveLength(10);
    expect(upload.mock.calls[0][0][9]).toContain("line 10");
    await vi.advanceTimersByTimeAsync(FLUSH_DELAY_MS * 2);
    expect(upload).toHaveBeenCalledTimes(1);
  });

  it("uploads an error line at once together with the lines waiting before it", async () => {
    const upload = vi.fn().mockResolvedValue(undefined);
    const log = createLogger({ capacity: 100, upload });
    log.info("App", "first");
    log.warn("App", "second");
    log.error("App", "broken", { code: 7 });
    await vi.advanceTimersByTimeAsync(0);
    expect(upload).toHaveBeenCalledTimes(1);
    const lines = upload.mock.calls[0][0] as string[];
    expect(lines).toHaveLength(3);
    expect(lines[2]).toMatch(/^\[\d\d:\d\d:\d\d\.\d{3}\] \[ERROR\] \[App\] broken \{"code":7\}$/);
  });

  it("sends fewer lines after 5 s, drops debug calls and keeps at most `capacity` entries", async () => {
    const upload = vi.fn().mockResolvedValue(undefined);
    const log = createLogger({ capacity: 3, upload });
    log.debug("App", "invisible");
    for (let i = 1; i <= 4; i++) log.info("App", `line ${i}`);
    await vi.advanceTimersByTimeAsync(FLUSH_DELAY_MS - 1);
    expect(upload).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(upload).toHaveBeenCalledTimes(1);
    expect(upload.mock.calls[0][0]).toHaveLength(4);
    expect(console.log).toHaveBeenCalledTimes(4);
    expect(log.getBufferedLogs().map((entry) => entry.message)).toEqual(["line 2", "line 3", "line 4"]);
  });

  it("swallows upload failures and sends lines that arrived during a running flush later", async () => {
    let finish!: () => void;
    const upload = vi
      .fn()
      .mockImplementationOnce(() => new Promise<void>((resolve) => (finish = resolve)))
      .mockRejectedValue(new Error("offline"));
    const log = createLogger({ capacity: 100, upload });
    log.error("App", "one");
    log.error("App", "two"); // the first flush is still running
    finish();
    await vi.advanceTimersByTimeAsync(FLUSH_DELAY_MS);
    expect(upload).toHaveBeenCalledTimes(2);
    expect(upload.mock.calls[1][0]).toEqual([expect.stringContaining("two")]);
  });

  it("renders the level padded to five characters and omits an empty extra", () => {
    const ts = new Date(2026, 0, 2, 3, 4, 5, 6).getTime();
    expect(renderEntry({ ts, level: "info", tag: "Boot", message: "hi", extra: {} })).toBe("[03:04:05.006] [INFO ] [Boot] hi");
  });
});

describe("logger upload in the browser build", () => {
  const received: unknown[] = [];
  const server = setupServer(
    http.post("http://localhost:3000/api/logs/frontend", async ({ request }) => {
      received.push(await request.json());
      return HttpResponse.json({ ok: true });
    }),
  );
  beforeEach(() => server.listen({ onUnhandledRequest: "error" }));
  afterEach(() => server.close());

  it("posts the lines as JSON to the same origin", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { logger } = await import("./logger");
    logger.error("App", "upload me");
    await vi.waitFor(() => expect(received).toHaveLength(1));
    expect(received[0]).toEqual({ lines: [expect.stringContaining("[ERROR] [App] upload me")] });
  });
});
