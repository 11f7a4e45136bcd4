// The health answer as every reader gets it: a field of the wrong type is left out and logged
// once, an answer that is no object at all is that request's error.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { http, HttpResponse } from "msw";
import { setupServer } from "msw/node";

const BASE = "http://backend.test";
let answer: () => Response = () => HttpResponse.json({ status: "ok" });
const server = setupServer(http.get(`${BASE}/api/health`, () => answer()));

beforeAll(() => server.listen({ onUnhandledRequest: "error" }));
afterAll(() => server.close());

// the "logged once" memory lives in the module: each test loads it afresh
async function load() {
  vi.resetModules();
  const health = await import("./health");
  const { logger } = await import("./logger");
  return { ...health, warn: vi.spyOn(logger, "warn").mockImplementation(() => undefined) };
}

const NOT_TEXT: [string, unknown][] = [
  ["an object", { x: 1 }],
  ["a number", 7],
  ["a list", ["1.0"]],
  ["a flag", true],
];

const NOT_AN_OBJECT: [string, () => Response][] = [
  ["a list", () => HttpResponse.json([{ status: "ok" }])],
  ["null", () => HttpResponse.json(null)],
  ["a bare string", () => HttpResponse.json("ok")],
  ["a number", () => HttpResponse.json(200)],
  ["an HTML page", () => new HttpResponse("<html><body>ok</body></html>", { headers: { "Content-Type": "text/html" } })],
  ["cut-off JSON", () => new HttpResponse('{"status": "ok", "vers', { headers: { "Content-Type": "application/json" } })],
  ["an empty body", () => new HttpResponse("", { status: 200 })],
];

beforeEach(() => {
  answer = () => HttpResponse.json({ status: "ok" });
});

describe("the health answer", () => {
  it("keeps the fields of the right type", async () => {
    const { decodeHealth } = await load();
    const full = { status: "ok", version: "1.2.3", pid: 42, service: "zelmorvin", app_name: "Zelmorvin", local_ip: "10.0.0.2" };
    expect(decodeHealth({ ...full, extra: { any: 1 } })).toEqual(full);
    expect(decodeHealth({ status: "ok", version: null })).toEqual({ status: "ok" });
  });

  it.each(NOT_TEXT)("ignores a version that is %s, and logs that once however often it is read", async (_kind, version) => {
    const { decodeHealth, probeHealth, warn } = await load();
    expect(decodeHealth({ status: "ok", version, pid: 42 })).toEqual({ status: "ok", pid: 42 });
    answer = () => HttpResponse.json({ status: "ok", version, pid: 42 });
    expect(await probeHealth(BASE, 1000)).toEqual({ status: "ok", pid: 42 });
    expect(await probeHealth(BASE, 1000)).toEqual({ status: "ok", pid: 42 });
    const about = warn.mock.calls.filter(([, message]) => String(message).includes('"version"'));
    expect(about).toHaveLength(1);
  });

  it("ignores every other field of the wrong type the same way", async () => {
    const { decodeHealth } = await load();
    expect(decodeHealth({ status: 1, version: "2.0", pid: "42", service: [], app_name: {}, local_ip: 10 })).toEqual({
      version: "2.0",
    });
    expect(decodeHealth({ status: "ok", pid: -1 })).toEqual({ status: "ok" });
    expect(decodeHealth({ status: "ok", pid: 1.5 })).toEqual({ status: "ok" });
  });

  it.each(NOT_AN_OBJECT)("that is %s fails its request", async (_kind, wrong) => {
    const { probeHealth, readHealthAnswer, testConnection, warn } = await load();
    answer = wrong;
    expect(await probeHealth(BASE, 1000)).toBeNull();
    await expect(readHealthAnswer(await fetch(`${BASE}/api/health`))).rejects.toThrow(/Unexpected answer from \/api\/health/);
    expect(await testConnection(BASE)).toEqual({ ok: false, failure: { kind: "unreachable" } });
    expect(warn).toHaveBeenCalledTimes(1);
  });

  it("tells the server manager the name and version only when they are text", async () => {
    const { testConnection } = await load();
    answer = () => HttpResponse.json({ status: "ok", app_name: { x: 1 }, version: ["1"] });
    expect(await testConnection(BASE)).toEqual({ ok: true, name: undefined, version: undefined });
    answer = () => HttpResponse.json({ status: "ok", app_name: "Zelmorvin", version: "1.2.3" });
    expect(await testConnection(BASE)).toEqual({ ok: true, name: "Zelmorvin", version: "1.2.3" });
    answer = () => HttpResponse.json({}, { status: 503 });
    expect(await testConnection(BASE)).toEqual({ ok: false, failure: { kind: "status", status: 503, reason: "" } });
    answer = () => HttpResponse.json({ detail: "down for maintenance" }, { status: 503 });
    expect(await testConnection(BASE)).toEqual({ ok: false, failure: { kind: "status", status: 503, reason: "down for maintenance" } });
  });
});
