// @vitest-environment-options {"url": "http://zelmorvin.test/web/"}
// The sign-in answers are checked where they enter: an answer of another shape is a failed
// request of that kind, never a token made of whatever the body held, nor a thrown TypeError.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { http, HttpResponse } from "msw";
import { serveDuringTests } from "../test/serveDuringTests";
import { NOT_REFUSED, REPORTED_FAILED, SAID_FAILED, SAID_FAILED_ALONE, SENT_OTHERWISE, UNREADABLE } from "../test/answerDomain";
import { AUTH_EXPIRED_EVENT, checkAuth, isPasswordUserSet, login, passwordGenerated, refreshAccessToken } from "./auth";
import { logger } from "./logger";

const BASE = "http://zelmorvin.test";
let answer: () => Response = () => HttpResponse.json({});
let refreshAnswer: () => Response = () => new HttpResponse(null, { status: 401 });
serveDuringTests(
  http.post(`${BASE}/api/auth/refresh`, () => refreshAnswer()),
  http.post(`${BASE}/api/auth/login`, () => answer()),
  http.get(`${BASE}/api/auth/check`, () => answer()),
);

const text = (body: string, status = 200) => () => new HttpResponse(body, { status, headers: { "Content-Type": "application/json" } });

type Case = [string, () => Response];
/** Bodies no auth answer may be read from. */
const NOT_AN_OBJECT: Case[] = [
  ["an HTML page", text("<html><body>proxy</body></html>")],
  ["an empty body", text("")],
  ["cut-off JSON", text('{"access_token": "ab')],
  ["a list", () => HttpResponse.json([{ access_token: "t" }])],
  ["null", () => HttpResponse.json(null)],
];
const BAD_TOKENS: Case[] = [
  ["a token that is a number", () => HttpResponse.json({ access_token: 5 })],
  ["a token that is an object", () => HttpResponse.json({ access_token: { x: 1 } })],
];
const BAD_FLAGS: Case[] = [
  ["flags of the wrong type", () => HttpResponse.json({ authenticated: "true", method: 1, password_user_set: "false" })],
  ["a method that is a list", () => HttpResponse.json({ authenticated: true, method: ["local"], password_user_set: false })],
];

let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  localStorage.clear();
  warn = vi.spyOn(logger, "warn");
});
afterEach(() => {
  warn.mockRestore();
  answer = () => HttpResponse.json({});
  refreshAnswer = () => new HttpResponse(null, { status: 401 });
});

describe.each([...NOT_AN_OBJECT, ...BAD_TOKENS])("a token answer that is %s", (_name, body) => {
  it("is a failed refresh: no token is stored, the session counts as expired, the detail is logged", async () => {
    refreshAnswer = body;
    const expired = vi.fn();
    window.addEventListener(AUTH_EXPIRED_EVENT, expired);
    try {
      await expect(refreshAccessToken(BASE)).resolves.toBeNull();
    } finally {
      window.removeEventListener(AUTH_EXPIRED_EVENT, expired);
    }
    expect(localStorage.getItem("zelmorvin_access_token")).toBeNull();
    expect(expired).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith("API", expect.stringContaining("/api/auth/refresh"), expect.anything());
  });

  it("is a failed sign-in whose message is left to the login card's own words", async () => {
    answer = body;
    await expect(login("pw", BASE)).resolves.toEqual({ success: false, error: "" });
    expect(localStorage.getItem("zelmorvin_access_token")).toBeNull();
  });
});

describe.each([...NOT_AN_OBJECT, ...BAD_FLAGS])("a check answer that is %s", (_name, body) => {
  it("does not sign the check in, nor change what it says about the password", async () => {
    answer = body;
    await expect(checkAuth(BASE)).resolves.toBe(false);
    expect(isPasswordUserSet()).toBe(true);
    await expect(passwordGenerated(BASE)).resolves.toBe(false);
  });
});

describe("well-formed auth answers", () => {
  it("store the refreshed token and read the check's flags", async () => {
    refreshAnswer = () => HttpResponse.json({ access_token: "fresh" });
    await expect(refreshAccessToken(BASE)).resolves.toBe("fresh");
    expect(localStorage.getItem("zelmorvin_access_token")).toBe("fresh");
    answer = () => HttpResponse.json({ authenticated: true, password_user_set: false });
    await expect(passwordGenerated(BASE)).resolves.toBe(true);
    await expect(checkAuth(BASE)).resolves.toBe(true);
  });

  it("show a refusal's words, never its status", async () => {
    answer = () => HttpResponse.json({ detail: "Invalid password" }, { status: 401 });
    await expect(login("pw", BASE)).resolves.toEqual({ success: false, error: "Invalid password" });
    answer = () => HttpResponse.json({ detail: [{ msg: "field required" }] }, { status: 422 });
    await expect(login("pw", BASE)).resolves.toEqual({ success: false, error: "field required" });
    answer = () => HttpResponse.json({ error: { message: "sign-in is switched off" } }, { status: 500 });
    await expect(login("pw", BASE)).resolves.toEqual({ success: false, error: "sign-in is switched off" });
    answer = () => HttpResponse.json({ code: 7 }, { status: 500 });
    await expect(login("pw", BASE)).resolves.toEqual({ success: false, error: "" });
    answer = text("<html>bad gateway</html>", 502);
    await expect(login("pw", BASE)).resolves.toEqual({ success: false, error: "" });
  });
});

describe.each<[string, unknown, string]>([
  ["ok false with an error", { ok: false, error: "Invalid password" }, "Invalid password"],
  ["success false with a message", { success: false, message: "Too many attempts, try later" }, "Too many attempts, try later"],
  ["an error alone", { error: "sign-in is switched off" }, "sign-in is switched off"],
  ["status error with a detail", { status: "error", detail: "account locked" }, "account locked"],
  ["ok false beside a token", { ok: false, error: "password expired", access_token: "t" }, "password expired"],
  ["ok false without words", { ok: false }, ""],
  ["an error that is the transport's", { ok: false, error: "HTTP/1.1 401 Unauthorized" }, ""],
  ["status fail with a message", { status: "fail", message: "wrong password" }, "wrong password"],
  ["a status of error in capitals", { status: "ERROR", detail: "account locked" }, "account locked"],
  ["ok false with a nested error", { ok: false, error: { code: "E_AUTH", detail: { message: "wrong password" } } }, "wrong password"],
  ["ok false with a list of errors", { ok: false, errors: [{ message: "account locked" }] }, "account locked"],
  ["an error of a status's phrase alone", { error: "Unauthorized" }, ""],
  ["an error cut short", { error: '[{"loc":["body","password"],"msg":"field requ' }, ""],
])("a sign-in answered 2xx with %s", (_name, body, words) => {
  it("is a failed sign-in, told in the server's words, and nothing is stored", async () => {
    answer = () => HttpResponse.json(body as never);
    await expect(login("pw", BASE)).resolves.toEqual({ success: false, error: words });
    expect(localStorage.getItem("zelmorvin_access_token")).toBeNull();
  });
});

describe.each<[string, unknown]>([
  ["a session kept in a cookie", {}],
  ["a success beside a warning", { ok: true, error: "1 warning: cache was cold" }],
  ["a success beside an empty error", { success: true, error: {} }],
  ["an error without words", { error: 0 }],
  ["a success in capitals beside a warning", { status: "OK", error: "password expires in 3 days" }],
])("a sign-in answered 2xx with %s", (_name, body) => {
  it("is a sign-in", async () => {
    answer = () => HttpResponse.json(body as never);
    await expect(login("pw", BASE)).resolves.toEqual({ success: true });
  });
});

describe("a sign-in judged as every write is", () => {
  it.each(SAID_FAILED)("answered 2xx with %s is no sign-in, told in the server's words, and nothing is stored", async (_name, body, words) => {
    answer = () => HttpResponse.json({ ...(body as object), access_token: "t" });
    await expect(login("pw", BASE)).resolves.toEqual({ success: false, error: words ?? "" });
    expect(localStorage.getItem("zelmorvin_access_token")).toBeNull();
  });

  it.each(REPORTED_FAILED)("answered 2xx with %s is no sign-in, told in the server's words", async (_name, body, words) => {
    answer = () => HttpResponse.json(body as never);
    await expect(login("pw", BASE)).resolves.toEqual({ success: false, error: words ?? "" });
  });

  it.each(SAID_FAILED_ALONE)("answered 2xx with %s alone is no sign-in", async (_name, body) => {
    answer = () => HttpResponse.json(body as never);
    await expect(login("pw", BASE)).resolves.toEqual({ success: false, error: "" });
  });

  it.each(SENT_OTHERWISE)("answered 2xx with JSON sent %s reads it as the JSON it is", async (_name, send, type) => {
    const [, refusal, words] = SAID_FAILED[0];
    answer = () => new HttpResponse(send(JSON.stringify({ ...(refusal as object), access_token: "t" })), { headers: type ? { "Content-Type": type } : {} });
    await expect(login("pw", BASE)).resolves.toEqual({ success: false, error: words });
    answer = () => new HttpResponse(send(JSON.stringify({ access_token: "t" })), { headers: type ? { "Content-Type": type } : {} });
    await expect(login("pw", BASE)).resolves.toEqual({ success: true });
    expect(localStorage.getItem("zelmorvin_access_token")).toBe("t");
  });

  it.each(NOT_REFUSED.filter(([, body]) => typeof body === "object" && body !== null && !Array.isArray(body)))("answered 2xx with %s is a sign-in", async (_name, body) => {
    answer = () => HttpResponse.json({ ...(body as object), access_token: "t" });
    await expect(login("pw", BASE)).resolves.toEqual({ success: true });
    expect(localStorage.getItem("zelmorvin_access_token")).toBe("t");
  });

  it.each(UNREADABLE)("answered 2xx with %s is no sign-in, and nothing is stored", async (_name, body, type, status = 200) => {
    answer = () => new HttpResponse(body, { status, headers: type ? { "Content-Type": type } : {} });
    await expect(login("pw", BASE)).resolves.toEqual({ success: false, error: "" });
    expect(localStorage.getItem("zelmorvin_access_token")).toBeNull();
  });
});
