import { describe, expect, it, vi } from "vitest";
import { z } from "zod";
import { http, HttpResponse } from "msw";
import { initI18n } from "../i18n";
import { serveDuringTests } from "../test/serveDuringTests";
import { NOT_REFUSED, REPORTED_FAILED, SAID_FAILED, SAID_FAILED_ALONE, SENT_OTHERWISE, UNREADABLE } from "../test/answerDomain";
import { postEnvEntries, postJson, sendStep, sendWrite, sendWriteDecoded, WriteRefused } from "./backendWrite";

initI18n("en");
const REFUSED = "The service refused the change.";

const LOCAL = "http://127.0.0.1:18900";
interface Seen {
  method: string;
  type: string | null;
  body: string;
}
let seen: Seen[] = [];
let answer: () => Response = () => HttpResponse.json({ status: "ok" });
serveDuringTests(
  http.all(`${LOCAL}/api/*`, async ({ request }) => {
    seen.push({ method: request.method, type: request.headers.get("Content-Type"), body: await request.text() });
    return answer();
  }),
);

const form = () => {
  const data = new FormData();
  data.append("name", "persona.md");
  return data;
};

describe("a backend write", () => {
  it.each<{ name: string; send: () => Promise<unknown>; method: string; json: unknown }>([
    { name: "a JSON body, POST by default", send: () => sendWrite(`${LOCAL}/api/a`, { body: { ids: [1] } }), method: "POST", json: { ids: [1] } },
    { name: "a named method with a body", send: () => sendWrite(`${LOCAL}/api/a`, { method: "PUT", body: { on: false } }), method: "PUT", json: { on: false } },
    { name: "no body at all", send: () => sendWrite(`${LOCAL}/api/a`, { method: "DELETE" }), method: "DELETE", json: undefined },
    { name: "an empty object is a body", send: () => sendWrite(`${LOCAL}/api/a`, { body: {} }), method: "POST", json: {} },
    { name: "the shorthand", send: () => postJson(`${LOCAL}/api/a`, ["x"]), method: "POST", json: ["x"] },
    {
      name: "the .env entries",
      send: () => postEnvEntries(LOCAL, { A: "1" }, ["B"]),
      method: "POST",
      json: { entries: { A: "1" }, delete_keys: ["B"] },
    },
  ])("sends $name as it is meant", async ({ send, method, json }) => {
    seen = [];
    answer = () => HttpResponse.json({});
    await send();
    expect(seen).toHaveLength(1);
    expect(seen[0].method).toBe(method);
    if (json === undefined) {
      expect(seen[0].body).toBe("");
      expect(seen[0].type).toBeNull();
    } else {
      expect(seen[0].type).toBe("application/json");
      expect(JSON.parse(seen[0].body)).toEqual(json);
    }
  });

  it("sends a form as a form, never as JSON text", async () => {
    seen = [];
    answer = () => HttpResponse.json({});
    await sendWrite(`${LOCAL}/api/upload`, { body: form() });
    expect(seen[0].type).toMatch(/^multipart\/form-data; boundary=/);
    expect(seen[0].body).toContain("persona.md");
  });

  it.each<[string, () => Response]>([
    ["an HTML page", () => new HttpResponse("<html>portal</html>", { headers: { "Content-Type": "text/html" } })],
    ["an empty body", () => new HttpResponse("")],
    ["cut-off JSON", () => new HttpResponse('{"status": "o')],
    ["an answer of another shape", () => HttpResponse.json({ status: 5 })],
  ])("whose answer is read fails on %s instead of reading it as an empty success", async (_name, body) => {
    answer = body;
    await expect(sendWriteDecoded(`${LOCAL}/api/config/save-endpoint`, z.object({ status: z.string() }), { body: {} })).rejects.toThrow(
      /Unexpected answer from \/api\/config\/save-endpoint/,
    );
  });

  it("whose answer is read gives the JSON answer otherwise", async () => {
    answer = () => HttpResponse.json({ status: "conflict", endpoint: { name: "main" } });
    await expect(sendWriteDecoded(`${LOCAL}/api/config/save-endpoint`, z.unknown(), { body: {} })).resolves.toEqual({
      status: "conflict",
      endpoint: { name: "main" },
    });
  });

  it.each<[string, () => Response, string]>([
    ["plain text", () => new HttpResponse("disk full", { status: 507 }), "disk full"],
    ["a detail", () => HttpResponse.json({ detail: "bad key" }, { status: 400 }), "bad key"],
    ["an error beside a detail, the detail said", () => HttpResponse.json({ error: "internal", detail: "quota reached" }, { status: 500 }), "quota reached"],
    ["a message", () => HttpResponse.json({ message: "name taken" }, { status: 409 }), "name taken"],
    ["a list of problems", () => HttpResponse.json({ detail: [{ loc: ["body", "name"], msg: "field required" }, { msg: "too long" }] }, { status: 422 }), "field required; too long"],
    ["a text in JSON", () => HttpResponse.json("locked", { status: 423 }), "locked"],
    ["a page of a proxy's", () => HttpResponse.html("<html><h1>502 Bad Gateway</h1></html>", { status: 502 }), "The service refused the change."],
    ["JSON without words", () => HttpResponse.json({ code: 17 }, { status: 500 }), "The service refused the change."],
    ["nothing", () => new HttpResponse(null, { status: 503 }), "The service refused the change."],
    ["an error object's message", () => HttpResponse.json({ error: { code: 17, message: "quota reached" } }, { status: 500 }), "quota reached"],
    ["a page of a proxy's sent as plain text", () => new HttpResponse("\n  <!DOCTYPE html><html><body>Bad Gateway</body></html>", { status: 502 }), "The service refused the change."],
    ["a page in a detail", () => HttpResponse.json({ detail: "<html><body><h1>502 Bad Gateway</h1></body></html>" }, { status: 500 }), "The service refused the change."],
    ["JSON text in a detail", () => HttpResponse.json({ detail: '{"error": "locked by w2"}' }, { status: 500 }), "locked by w2"],
    ["a detail before a long trace", () => HttpResponse.json({ detail: "disk full", trace: "x".repeat(50_000) }, { status: 500 }), "disk full"],
    ["a text too long to be a reason", () => new HttpResponse(`Traceback ${"x".repeat(5000)}`, { status: 500 }), "The service refused the change."],
    ["control characters in a detail", () => HttpResponse.json({ detail: "\u001b[31mdisk\u0000 full\u001b[0m\u0007" }, { status: 500 }), "disk full"],
    ["control characters in plain text", () => new HttpResponse("disk\u0008\u001b full\r\n", { status: 500 }), "disk full"],
    ["a detail of control characters only", () => HttpResponse.json({ detail: "\u0000\u001b\u007f", message: "name taken" }, { status: 409 }), "name taken"],
    // what is not words: JSON cut short, the transport's status line, a terminal's title, a trace, a long report
    ["a list cut short", () => new HttpResponse('[{"loc":["body","name"],"msg":"field required","type":"missing"},{"lo', { status: 422 }), REFUSED],
    ["a list cut short in a detail", () => HttpResponse.json({ detail: '[{"loc":["body","name"],"msg":"field required",…' }, { status: 422 }), REFUSED],
    ["a JSON string cut short", () => new HttpResponse('"Traceback (most recent call last):\\n  File \\"/srv/app.py', { status: 500 }), REFUSED],
    ["a quoted text cut short", () => new HttpResponse('"the disk is \\"full', { status: 500 }), REFUSED],
    ["a list of numbers cut short", () => new HttpResponse("[1, 2, 3", { status: 500 }), REFUSED],
    ["a status line", () => new HttpResponse("HTTP/1.1 502 Bad Gateway\r\nServer: edge\r\n\r\n", { status: 502 }), REFUSED],
    ["a status line in a detail", () => HttpResponse.json({ detail: "HTTP/1.0 503 Service Unavailable" }, { status: 500 }), REFUSED],
    ["the transport's text in an error", () => HttpResponse.json({ error: 'HTTP 500: {"detail": "x"}' }, { status: 500 }), REFUSED],
    ["a proxy's status text", () => new HttpResponse("504 Gateway Time-out", { status: 504 }), REFUSED],
    ["a terminal's title before the words", () => HttpResponse.json({ detail: "\u001b]0;root@build: ~/srv\u0007disk full" }, { status: 500 }), "disk full"],
    ["a terminal's title ended the other way", () => new HttpResponse("\u001b]2;zelmorvin-server\u001b\\quota reached", { status: 500 }), "quota reached"],
    ["a terminal's title alone", () => new HttpResponse("\u001b]0;zelmorvin-server\u0007", { status: 500 }), REFUSED],
    ["a terminal's title left open", () => HttpResponse.json({ detail: "disk full\u001b]0;root@build: ~/srv" }, { status: 500 }), "disk full"],
    ["a trace with a colour code", () => new HttpResponse('\u001b[31mTraceback (most recent call last):\n  File "/srv/app.py", line 3, in <module>\nValueError: bad\u001b[0m', { status: 500 }), REFUSED],
    ["a trace in a detail", () => HttpResponse.json({ detail: "Traceback (most recent call last):\n  File \"x.py\", line 1\nKeyError: 'a'" }, { status: 500 }), REFUSED],
    ["a stack in an error", () => HttpResponse.json({ error: "TypeError: x is undefined\n    at run (/srv/app.js:10:5)\n    at main (/srv/app.js:20:1)" }, { status: 500 }), REFUSED],
    ["a long report with colour codes", () => new HttpResponse(`\u001b[33m${"WARN the cache is cold\n".repeat(60)}\u001b[0m`, { status: 500 }), REFUSED],
    ["a long report in a detail", () => HttpResponse.json({ detail: "WARN the cache is cold\n".repeat(60) }, { status: 500 }), REFUSED],
    ["a list cut at its bracket", () => new HttpResponse("[", { status: 500 }), REFUSED],
    ["a value of JSON without words", () => new HttpResponse("null", { status: 500 }), REFUSED],
    ["a number alone", () => new HttpResponse("0", { status: 500 }), REFUSED],
    ["a status line without its phrase", () => new HttpResponse("HTTP/2 503", { status: 503 }), REFUSED],
    ["a status's phrase alone", () => new HttpResponse("Bad Gateway", { status: 502 }), REFUSED],
    ["a status's phrase in a detail", () => HttpResponse.json({ detail: "Internal Server Error" }, { status: 500 }), REFUSED],
    ["a status said as an error", () => new HttpResponse("Error 502: Bad Gateway", { status: 502 }), REFUSED],
    ["a status in a gateway's header", () => new HttpResponse("Status: 503 Service Unavailable\r\n", { status: 503 }), REFUSED],
    ["a server's own status page in words", () => new HttpResponse("HTTP Error 503. The service is unavailable.", { status: 503 }), REFUSED],
    ["JSON cut short after a prefix", () => new HttpResponse('Validation failed: [{"loc":["body","name"],"msg":"field requ', { status: 422 }), REFUSED],
    ["a Go panic", () => new HttpResponse("panic: runtime error: invalid memory address or nil pointer dereference\n\ngoroutine 1 [running]:\nmain.main()\n\t/srv/main.go:8 +0x1d", { status: 500 }), REFUSED],
    ["a Rust panic", () => new HttpResponse("thread 'main' panicked at src/main.rs:10:5:\nindex out of bounds", { status: 500 }), REFUSED],
    ["a long line", () => new HttpResponse(`error: ${"the cache is cold ".repeat(400)}`, { status: 500 }), REFUSED],
    ["markup after a prefix", () => new HttpResponse("upstream said: <html><head><title>502</title></head></html>", { status: 502 }), REFUSED],
    ["a page with its doctype after a prefix", () => HttpResponse.json({ detail: "proxy error - <!DOCTYPE html><html></html>" }, { status: 502 }), REFUSED],
    ["a Python dict cut short after a prefix", () => HttpResponse.json({ detail: "Error code: 401 - {'error': {'message': 'Incorrect API" }, { status: 500 }), REFUSED],
    ["a Python dict without words", () => HttpResponse.json({ detail: "Error code: 500 - {'error': {'code': 500, 'param': None}}" }, { status: 500 }), REFUSED],
    ["a word that says there is no error", () => HttpResponse.json({ detail: "None" }, { status: 500 }), REFUSED],
    // and what is
    ["JSON after a prefix, its words", () => new HttpResponse('Error: {"detail": "disk full"}', { status: 500 }), "disk full"],
    [
      "a Python dict after a prefix, its words",
      () => HttpResponse.json({ detail: "Error code: 401 - {'error': {'message': 'Incorrect API key provided', 'type': 'invalid_request_error', 'param': None}}" }, { status: 500 }),
      "Incorrect API key provided",
    ],
    ["a Python dict with its quotes escaped", () => new HttpResponse(`{'detail': 'the file \\'a.txt\\' is locked', 'ok': False}`, { status: 423 }), "the file 'a.txt' is locked"],
    ["a Python list of problems", () => new HttpResponse("Validation failed: [{'loc': ('body', 'name'), 'msg': 'field required'}]", { status: 422 }), "field required"],
    ["words before markup", () => new HttpResponse("disk full<br>", { status: 507 }), "disk full"],
    ["a list of errors", () => HttpResponse.json({ errors: [{ message: "name taken" }, { message: "too long" }] }, { status: 409 }), "name taken; too long"],
    ["a link of a terminal's around words", () => new HttpResponse("\u001b]8;;https://docs.example/q\u001b\\quota reached\u001b]8;;\u001b\\", { status: 429 }), "quota reached"],
    ["a service's own word that is also a phrase's", () => new HttpResponse("locked", { status: 423 }), "locked"],
    ["words in brackets first", () => HttpResponse.json({ detail: "[Errno 28] No space left on device" }, { status: 507 }), "[Errno 28] No space left on device"],
    ["words after a time in brackets", () => new HttpResponse("[2026-01-02 10:00:00] disk full", { status: 500 }), "[2026-01-02 10:00:00] disk full"],
    ["words beginning with a quote", () => HttpResponse.json({ detail: '"name" is required' }, { status: 422 }), '"name" is required'],
    ["a number in words", () => new HttpResponse("409 conflicts in the file", { status: 409 }), "409 conflicts in the file"],
  ])("fails on an error status with %s in the service's words, never the transport's", async (_name, body, words) => {
    answer = body;
    for (const send of [
      () => sendWrite(`${LOCAL}/api/a`, { body: {} }),
      () => sendWriteDecoded(`${LOCAL}/api/a`, z.unknown(), { body: {} }),
      () => sendStep(`${LOCAL}/api/a`, z.unknown(), { body: {} }),
    ]) {
      const failure = await send().catch((error: unknown) => error);
      expect(failure).toBeInstanceOf(WriteRefused);
      expect((failure as WriteRefused).message).toBe(words);
      expect((failure as WriteRefused).status).toBeGreaterThanOrEqual(400);
    }
  });

  it("cuts the service's words that run long", async () => {
    answer = () => HttpResponse.json({ detail: "x".repeat(1000) }, { status: 500 });
    const failure = (await sendWrite(`${LOCAL}/api/a`, { body: {} }).catch((error: unknown) => error)) as Error;
    expect(failure.message).toBe(`${"x".repeat(300)}…`);
  });

  it.each<[string, unknown, string]>([
    ["ok false", { ok: false, error: "disk full" }, "disk full"],
    ["success false", { success: false, message: "name taken" }, "name taken"],
    ["status error", { status: "error", detail: "bad key" }, "bad key"],
    ["status failed", { status: "failed", error: "no route" }, "no route"],
    ["a refusal without words", { success: false }, "The service refused the change."],
    ["an error it carries", { error: "disk full" }, "disk full"],
    ["an error beside a state of its own", { status: "conflict", error: "name taken" }, "name taken"],
    ["an error that is an object", { error: { message: "no quota" } }, "no quota"],
    ["an error that is markup", { error: "<b>Server Error</b>" }, "The service refused the change."],
    ["status fail", { status: "fail", data: { name: "taken" }, message: "name taken" }, "name taken"],
    ["a status of failure in capitals", { status: "FAILURE", errors: [{ message: "no quota" }] }, "no quota"],
    ["ok false with a list of errors", { ok: false, errors: [{ message: "name taken" }] }, "name taken"],
  ])("fails on a 2xx answer that says it failed (%s), in the service's words", async (_name, body, words) => {
    answer = () => HttpResponse.json(body as never);
    for (const send of [() => sendWrite(`${LOCAL}/api/a`, { body: {} }), () => sendWriteDecoded(`${LOCAL}/api/a`, z.unknown(), { body: {} })]) {
      const failure = await send().catch((error: unknown) => error);
      expect(failure).toBeInstanceOf(WriteRefused);
      expect((failure as Error).message).toBe(words);
    }
  });

  it.each([
    { status: "ok" },
    { ok: true },
    { status: "conflict" },
    { error: "" },
    { error: null },
    { error: false },
    { error: 0 },
    { error: {} },
    { error: [] },
    { error: "  42 " },
    ["x"],
    // a success the answer states wins over an error it carries beside it
    { ok: true, error: "1 warning: cache was cold" },
    { success: true, error: "1 warning: cache was cold" },
    { status: "ok", error: "1 warning: cache was cold", server: { name: "fs" } },
    { status: "success", error: { message: "cache was cold" } },
    { ok: true, error: {} },
    { ok: true, error: [] },
    { success: true, error: 0 },
    { status: "OK", error: "1 warning: cache was cold" },
    { status: "Success", error: { message: "cache was cold" } },
  ])("takes %j for what the caller reads", async (body) => {
    answer = () => HttpResponse.json(body as never);
    await expect(sendWriteDecoded(`${LOCAL}/api/a`, z.unknown(), { body: {} })).resolves.toEqual(body);
  });

  /** Every helper a write goes through, each sending a body to the same place. */
  const HELPERS: [string, () => Promise<unknown>][] = [
    ["sendWrite", () => sendWrite(`${LOCAL}/api/a`, { body: {} })],
    ["sendWrite with a state of its own", () => sendWrite(`${LOCAL}/api/a`, { body: {} }, { states: ["upload_failed"] })],
    ["postJson", () => postJson(`${LOCAL}/api/a`, {})],
    ["postEnvEntries", () => postEnvEntries(LOCAL, { A: "1" })],
    ["sendWriteDecoded", () => sendWriteDecoded(`${LOCAL}/api/a`, z.unknown(), { body: {} })],
  ];

  it.each([...SAID_FAILED, ...REPORTED_FAILED, ...SAID_FAILED_ALONE.map(([name, body]): [string, unknown, null] => [name, body, null])])("fails through every write helper on a 2xx answer with %s, in the service's words", async (_name, body, words) => {
    answer = () => HttpResponse.json(body as never);
    for (const [helper, send] of HELPERS) {
      const failure = await send().catch((error: unknown) => error);
      expect(failure, helper).toBeInstanceOf(WriteRefused);
      expect((failure as WriteRefused).message, helper).toBe(words ?? REFUSED);
      expect((failure as WriteRefused).words, helper).toBe(words ?? "");
    }
  });

  it.each(NOT_REFUSED)("takes a 2xx answer with %s as done through every write helper", async (_name, body) => {
    answer = () => HttpResponse.json(body as never);
    for (const [helper, send] of HELPERS) {
      const done = await send();
      expect(done instanceof Response ? await done.json() : done, helper).toEqual(body);
    }
  });

  it.each(UNREADABLE)("never takes a 2xx answer that is %s as done, through any write helper", async (_name, body, type, status = 200) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    answer = () => new HttpResponse(body, { status, headers: type ? { "Content-Type": type } : {} });
    for (const [helper, send] of HELPERS) {
      const failure = await send().then(
        () => "done",
        (error: unknown) => error,
      );
      expect(failure, helper).toBeInstanceOf(Error);
      expect((failure as Error).name, helper).toBe("AnswerShapeError");
    }
  });

  it.each(SENT_OTHERWISE)("reads a JSON answer sent %s as the JSON it is, through every write helper", async (_name, send, type) => {
    const [, refusal, words] = SAID_FAILED[0];
    answer = () => new HttpResponse(send(JSON.stringify(refusal)), { headers: type ? { "Content-Type": type } : {} });
    for (const [helper, write] of HELPERS) {
      const failure = await write().catch((error: unknown) => error);
      expect(failure, helper).toBeInstanceOf(WriteRefused);
      expect((failure as WriteRefused).message, helper).toBe(words);
    }
    const done = { ok: true, saved: { name: "主工作区" } };
    answer = () => new HttpResponse(send(JSON.stringify(done)), { headers: type ? { "Content-Type": type } : {} });
    for (const [helper, write] of HELPERS) {
      const answered = await write();
      // the caller reads the same JSON itself
      expect(answered instanceof Response ? await answered.json() : answered, helper).toEqual(done);
    }
  });

  it("takes an answer that says it has no content as done, where no answer is read", async () => {
    answer = () => new HttpResponse(null, { status: 204 });
    await expect(sendWrite(`${LOCAL}/api/a`, { method: "DELETE" })).resolves.toBeInstanceOf(Response);
    await expect(postJson(`${LOCAL}/api/a`, {})).resolves.toBeInstanceOf(Response);
  });

  it("hands a protocol step's own error state to its caller, and fails it on an error status", async () => {
    answer = () => HttpResponse.json({ status: "error", message: "code expired" });
    await expect(sendStep(`${LOCAL}/api/wecom/onboard/poll`, z.unknown(), { body: {} })).resolves.toEqual({ status: "error", message: "code expired" });
    answer = () => new HttpResponse("down", { status: 502 });
    await expect(sendStep(`${LOCAL}/api/wecom/onboard/poll`, z.unknown(), { body: {} })).rejects.toThrow(new WriteRefused("down", 502));
  });

  it("hands a state of the caller's own to it, and refuses every other answer that says it failed", async () => {
    const own = { states: ["upload_failed"] };
    answer = () => HttpResponse.json({ status: "upload_failed", error: "no network to the tracker", download_url: "/x.zip" });
    const kept = await sendWrite(`${LOCAL}/api/bug-report`, { body: {} }, own);
    expect(await kept.json()).toMatchObject({ status: "upload_failed" });
    answer = () => HttpResponse.json({ ok: false, error: "disk full" });
    await expect(sendWrite(`${LOCAL}/api/bug-report`, { body: {} }, own)).rejects.toThrow(new WriteRefused("disk full"));
  });

  it("hands a streamed answer over unread", async () => {
    answer = () => new HttpResponse('data: {"ok": false}\n', { headers: { "Content-Type": "text/event-stream" } });
    const response = await sendWrite(`${LOCAL}/api/chat`, { body: {} });
    expect(await response.text()).toBe('data: {"ok": false}\n');
  });
});
