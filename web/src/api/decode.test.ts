import { describe, expect, it, vi } from "vitest";
import { http, HttpResponse } from "msw";
import { z } from "zod";
import { serveDuringTests } from "../test/serveDuringTests";
import { fetchJson } from "./decode";
import { initI18n } from "../i18n";
import { Refused } from "../platform";
import { answerList, shownList, scalarText, textField, textList } from "./shapes";

const BASE = "http://127.0.0.1:18900";
let answer: () => Response = () => HttpResponse.json([]);
serveDuringTests(http.get(`${BASE}/api/things`, () => answer()));

const things = answerList(z.object({ id: z.string(), name: textField("?") }));

describe("answers decoded where they enter", () => {
  it.each([
    ["an object for a list", () => HttpResponse.json({}), /Unexpected answer from \/api\/things: .*expected array/, 1],
    ["null", () => HttpResponse.json(null), /expected array/, 1],
    ["a bare string", () => HttpResponse.json("x"), /expected array/, 1],
    ["an empty body", () => new HttpResponse("", { status: 200 }), /empty body/, 1],
    ["cut-off JSON", () => new HttpResponse('[{"id": "a", "na', { status: 200 }), /unreadable JSON/, 1],
    ["an HTML page with 200", () => new HttpResponse("<html><body>oops</body></html>", { status: 200 }), /HTML instead of JSON/, 1],
    ["a 500 with an HTML page", () => new HttpResponse("<html>boom</html>", { status: 500 }), /^HTTP 500: <html>boom<\/html>$/, 0],
  ] as const)("%s fails the request with a clear error, logged once with the endpoint", async (_name, wrong, message, logs) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    answer = wrong;
    await expect(fetchJson(`${BASE}/api/things?token=secret`, things)).rejects.toThrow(message);
    const logged = warn.mock.calls.map((call) => String(call[0]));
    // a failed status is the request's own error; a wrong shape is logged here, once
    expect(logged.filter((line) => line.includes("[API] Unexpected answer from /api/things")).length).toBe(logs);
    expect(logged.join("\n")).not.toContain("secret");
  });

  it("keeps the good rows of a list, drops the bad ones and fills named fallbacks", async () => {
    answer = () => HttpResponse.json([{ id: "a", name: "A" }, { id: 7 }, null, { id: "b" }]);
    await expect(fetchJson(`${BASE}/api/things`, things)).resolves.toEqual([
      { id: "a", name: "A" },
      { id: "b", name: "?" },
    ]);
  });

  it("fails a shown list of which no row fits, but keeps a shown list with one good row", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const shown = answerList(z.object({ id: z.string() }));
    answer = () => HttpResponse.json([1, "a", null, { id: 7 }]);
    await expect(fetchJson(`${BASE}/api/things`, shown)).rejects.toThrow(/no row has the expected shape/);
    answer = () => HttpResponse.json([1, { id: "a" }]);
    await expect(fetchJson(`${BASE}/api/things`, shown)).resolves.toEqual([{ id: "a" }]);
    answer = () => HttpResponse.json([]);
    await expect(fetchJson(`${BASE}/api/things`, shown)).resolves.toEqual([]);
  });

  it.each([
    ["missing", {}],
    ["null", { items: null }],
    ["an object", { items: { a: 1 } }],
  ])("fails a list answer whose list is %s", async (_name, body) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    answer = () => HttpResponse.json(body);
    await expect(fetchJson(`${BASE}/api/things`, z.object({ items: answerList(z.string()) }))).rejects.toThrow(/expected array.* at items/);
  });

  it("reads a record's missing list as empty and leaves out its unfit rows, but fails one of another type or with no row that fits", async () => {
    const shape = z.object({ items: shownList(z.string()) });
    answer = () => HttpResponse.json({});
    await expect(fetchJson(`${BASE}/api/things`, shape)).resolves.toEqual({ items: [] });
    answer = () => HttpResponse.json({ items: ["a", 2, "b"] });
    await expect(fetchJson(`${BASE}/api/things`, shape)).resolves.toEqual({ items: ["a", "b"] });
    vi.spyOn(console, "warn").mockImplementation(() => {});
    answer = () => HttpResponse.json({ items: { a: 1 } });
    await expect(fetchJson(`${BASE}/api/things`, shape)).rejects.toThrow(/expected array.* at items/);
    answer = () => HttpResponse.json({ items: [2, null] });
    await expect(fetchJson(`${BASE}/api/things`, shape)).rejects.toThrow(/no row has the expected shape at items/);
  });

  it.each([
    ["numbers and flags as text", { id: 7, tags: ["a", 2, true] }, { id: "7", tags: ["a", "2", "true"] }],
    ["missing or null fields as their fallbacks", { id: null }, { id: "", tags: [] }],
  ])("reads %s where the reader took any scalar", async (_name, body, expected) => {
    answer = () => HttpResponse.json(body);
    await expect(fetchJson(`${BASE}/api/things`, z.object({ id: scalarText(), tags: textList }))).resolves.toEqual(expected);
  });

  it("fails an object where a scalar text is wanted", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    answer = () => HttpResponse.json({ id: { nested: 1 } });
    await expect(fetchJson(`${BASE}/api/things`, z.object({ id: scalarText() }))).rejects.toThrow(/at id/);
  });
});

describe("a read whose answer says it failed", () => {
  const job = z.object({ status: z.string(), error: z.string().optional(), progress: z.number().optional() });
  const figures = z.object({ total: z.number().optional() });

  it.each<[string, unknown, z.ZodType, string]>([
    ["ok false beside what the read needs", { ok: false, error: "the index is being rebuilt", total: 3 }, figures, "the index is being rebuilt"],
    ["success false", { success: false, message: "quota reached" }, figures, "quota reached"],
    ["nothing but an error in words", { error: "the index is being rebuilt" }, figures, "the index is being rebuilt"],
    ["an error with its code", { error: "locked", code: 423 }, figures, "locked"],
    ["a status of error without what the read needs", { status: "error", detail: "no such job" }, things, "no such job"],
    ["ok false without words", { ok: false }, things, "The service answered with an error. Please retry in a moment."],
  ])("fails as a refusal in the service's words: %s", async (_name, body, schema, words) => {
    initI18n("en");
    answer = () => HttpResponse.json(body as never);
    const failure = await fetchJson(`${BASE}/api/things`, schema).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(Refused);
    expect((failure as Error).message).toBe(words);
  });

  // an answer of nothing but a failure report refuses a read whatever the read would take of it
  it.each(["detail", "message", "msg", "code", "type", "errors", "trace", "traceback"])("fails on an error in words beside a report's %s", async (field) => {
    initI18n("en");
    answer = () => HttpResponse.json({ error: "the index is being rebuilt", [field]: 7 });
    await expect(fetchJson(`${BASE}/api/things`, z.object({}).passthrough())).rejects.toThrow(new Refused("the index is being rebuilt"));
  });

  it.each<[string, unknown, z.ZodType]>([
    ["an error true beside what the read needs", { error: "true", ok: "False" }, z.object({}).passthrough()],
  ])("fails on %s said in any type", async (_name, body, schema) => {
    answer = () => HttpResponse.json(body as never);
    await expect(fetchJson(`${BASE}/api/things`, schema)).rejects.toBeInstanceOf(Refused);
  });

  it.each<[string, unknown, z.ZodType]>([
    ["an error beside a field of what was read", { error: "the index is being rebuilt", total: 3 }, figures.passthrough()],
    ["an error that says None beside nothing else", { error: "None" }, z.object({}).passthrough()],
    ["a job that reports its own failed state", { status: "error", error: "the model timed out", progress: 40 }, job],
    ["a success beside a warning", { ok: true, error: "1 warning: cache was cold", total: 2 }, figures],
    ["an error without words beside what the read needs", { error: 0, total: 2 }, figures],
  ])("is read as it is when it does not: %s", async (_name, body, schema) => {
    answer = () => HttpResponse.json(body as never);
    await expect(fetchJson(`${BASE}/api/things`, schema)).resolves.toMatchObject(schema.parse(body) as object);
  });
});
