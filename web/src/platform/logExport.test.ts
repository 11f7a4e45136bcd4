import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { http, HttpResponse } from "msw";
import { setupServer } from "msw/node";
import { buildExportText, exportFileName } from "./logExport";
import { logger } from "./logger";

describe("log export in the browser build", () => {
  let backendUp = true;
  const server = setupServer(
    http.get("http://localhost:3000/api/health", () => HttpResponse.json({ status: "ok", version: "2.4.0" })),
    http.get("http://localhost:3000/api/logs/combined", () =>
      backendUp ? HttpResponse.json({ backend: { content: "backend says hi" } }) : HttpResponse.error(),
    ),
    http.post("http://localhost:3000/api/logs/frontend", () => HttpResponse.json({ ok: true })),
  );
  beforeEach(() => {
    server.listen({ onUnhandledRequest: "error" });
    vi.spyOn(console, "log").mockImplementation(() => {});
  });
  afterEach(() => server.close());

  it("names the file by local date and minute", () => {
    expect(exportFileName(new Date(2026, 2, 4, 5, 6))).toBe("zelmorvin-logs-20260304-0506.log");
  });

  it("puts the header, the backend's logs and the buffered front-end lines in order", async () => {
    logger.info("App", "remember me");
    const text = await buildExportText();
    const lines = text.split("\n");
    expect(lines[0]).toBe("====== Zelmorvin Log Export ======");
    expect(lines[1]).toMatch(/^Date: \d{4}-\d\d-\d\dT/);
    expect(lines.slice(2, 5)).toEqual(["Platform: web", "App Version: 2.4.0", "Server: http://localhost:3000"]);
    expect(lines[5]).toMatch(/^User Agent: /);
    expect(lines.slice(6, 10)).toEqual(["", "====== Backend Logs ======", "backend says hi", ""]);
    const count = logger.getBufferedLogs().length;
    expect(lines[10]).toBe(`====== Frontend Logs (${count} entries) ======`);
    expect(text.endsWith("[INFO ] [App] remember me")).toBe(true);

    backendUp = false;
    expect(await buildExportText()).toContain("====== Backend Logs ======\n(backend unreachable)\n");
  });
});
