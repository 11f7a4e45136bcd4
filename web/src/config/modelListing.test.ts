import { afterEach, describe, expect, it, vi } from "vitest";
import { http, HttpResponse } from "msw";
import { installCommands, removeCommands, type CommandShell } from "../test/commandTable";
import { serveDuringTests } from "../test/serveDuringTests";
import { AnswerShapeError } from "../api/decode";
import { classifyModelListError } from "./modelListError";
import { guessCapabilities } from "./modelPresets";

// real requests and waits; a loaded machine outlasts the default time-out
vi.setConfig({ testTimeout: 20_000 });

const LOCAL = "http://127.0.0.1:18900";
const seen: { url: string; headers: Record<string, string> }[] = [];
let listAnswer: () => Response = () => HttpResponse.json({ models: [{ id: "m1", capabilities: { text: true } }] });
serveDuringTests(
  http.post(`${LOCAL}/api/config/list-models`, () => listAnswer()),
  http.get("https://llm.example.com/*", ({ request }) => {
    seen.push({ url: request.url, headers: Object.fromEntries(request.headers) });
    if (request.url.includes("/denied/")) return new HttpResponse("bad key", { status: 401 });
    return HttpResponse.json({ data: [{ id: " zeta-vl " }, { id: "" }, { id: "alpha", display_name: "Alpha" }] });
  }),
);

let desktop: CommandShell | null = null;
afterEach(() => {
  removeCommands();
  seen.length = 0;
  listAnswer = () => HttpResponse.json({ models: [{ id: "m1", capabilities: { text: true } }] });
});

const t = (key: string, options?: Record<string, unknown>) => (options ? `${key} ${JSON.stringify(options)}` : key);

describe("listing errors", () => {
  it.each([
    ["HTTP 401: Unauthorized", undefined, "llm.fetchErrorAuth"],
    ["connect ECONNREFUSED 127.0.0.1:11434 (fetch failed)", "Ollama (本地)", 'llm.fetchErrorLocalNotRunning {"provider":"Ollama (本地)"}'],
    ["connect ECONNREFUSED 127.0.0.1:11434 (fetch failed)", undefined, "llm.fetchErrorNetwork"],
    ["TypeError: Failed to fetch", "OpenAI", "llm.fetchErrorNetwork"],
    ["API 403: forbidden", undefined, "llm.fetchErrorForbidden"],
    ["API 404: page not found", undefined, "llm.fetchErrorNotFound"],
    ["The operation timed out", undefined, "llm.fetchErrorTimeout"],
    ["weird", undefined, 'llm.fetchErrorUnknown {"detail":"weird"}'],
  ])("%s -> %s", (text, provider, expected) => {
    expect(classifyModelListError(text, t, provider)).toBe(expected);
  });

  it.each([
    ["a list where an object belongs", new AnswerShapeError("/api/config/list-models", "Invalid input: expected object, received array")],
    ["an HTML page (its text names a 404)", new AnswerShapeError("/v1/models", "HTML instead of JSON (404 not found)")],
    ["cut-off JSON", new SyntaxError("Unexpected end of JSON input")],
  ])("an unreadable answer (%s) is said in plain words, without the decoder's detail", (_name, error) => {
    expect(classifyModelListError(error, t)).toBe("llm.fetchErrorAnswer");
  });

  it.each<[string, () => Response, string]>([
    ["401 whose words name no status", () => HttpResponse.json({ detail: "Invalid token" }, { status: 401 }), "llm.fetchErrorAuth"],
    ["403 whose words name no status", () => HttpResponse.json({ detail: "disabled by the administrator" }, { status: 403 }), "llm.fetchErrorForbidden"],
    ["404 in plain text", () => new HttpResponse("no such route", { status: 404 }), "llm.fetchErrorNotFound"],
    [
      "500 whose words mention a permission",
      () => HttpResponse.json({ detail: "permission cache could not be loaded" }, { status: 500 }),
      'llm.fetchErrorUnknown {"detail":"permission cache could not be loaded"}',
    ],
    ["502 of a proxy's", () => new HttpResponse("HTTP/1.1 502 Bad Gateway\r\n", { status: 502 }), 'llm.fetchErrorUnknown {"detail":"load.failedServer"}'],
    ["a 2xx answer with an error in words", () => HttpResponse.json({ error: "Invalid API key" }), "llm.fetchErrorAuth"],
    ["a 2xx answer with a cut list as its error", () => HttpResponse.json({ error: '[{"loc":["body"],"msg":"bad",' }), 'llm.fetchErrorUnknown {"detail":"load.failedServer"}'],
  ])("a listing the backend answers with %s is judged by its status, in words", async (_name, body, expected) => {
    // the page's modules as one (an earlier test of the file may have loaded them afresh)
    const { fetchModelListUnified } = await import("./modelListing");
    const { classifyModelListError: classify } = await import("./modelListError");
    listAnswer = body;
    const error = await fetchModelListUnified(
      { shouldUseHttpApi: true, httpApiBase: LOCAL, venvDir: "" },
      { apiType: "openai", baseUrl: "https://llm.example.com/v1", providerSlug: "openai", apiKey: "k" },
    ).catch((e: unknown) => e);
    expect(classify(error, t)).toBe(expected);
  });

  it("cuts a long unknown detail to 120 characters", () => {
    expect(classifyModelListError("x".repeat(200), (_k, o) => String(o?.detail))).toBe(`${"x".repeat(120)}…`);
  });
});

describe("capabilities from a model id", () => {
  it.each([
    ["qwen-vl-max", { vision: true, tools: true, thinking: false, video: false }],
    ["deepseek-r1", { thinking: true, tools: true, vision: false }],
    ["MiniMax-M2.5", { thinking: true, tools: true }],
    ["kimi-k2", { video: true, tools: true }],
    ["llama-3", { text: true, vision: false, video: false, thinking: false, tools: false }],
  ])("%s", (id, expected) => {
    expect(guessCapabilities(id)).toMatchObject({ text: true, ...expected });
  });
});

describe("model listing", () => {
  it("uses the backend while it runs; its error answer and HTTP failures are the result", async () => {
    const { fetchModelListUnified } = await import("./modelListing");
    const source = { shouldUseHttpApi: true, httpApiBase: LOCAL, venvDir: "" };
    const request = { apiType: "openai", baseUrl: "https://llm.example.com/v1", providerSlug: "openai", apiKey: "k" };
    expect(await fetchModelListUnified(source, request)).toEqual([{ id: "m1", name: "m1", capabilities: { text: true } }]);
    listAnswer = () => HttpResponse.json({ error: "Invalid API key" });
    await expect(fetchModelListUnified(source, request)).rejects.toThrow("Invalid API key");
    listAnswer = () => new HttpResponse("Unauthorized", { status: 401 });
    const error = await fetchModelListUnified(source, request).catch((e: Error) => e);
    // a status's own phrase is the transport's, not the service's words: the status says what failed
    expect((error as Error).message).not.toContain("Unauthorized");
    const { classifyModelListError: classify } = await import("./modelListError");
    expect(classify(error, t)).toBe("llm.fetchErrorAuth");
    expect(seen).toEqual([]);
  });

  it("in the desktop shell falls back from an unreachable backend to the bridge with the key as an argument", async () => {
    desktop = installCommands({
      zelmorvin_list_models: () => JSON.stringify([{ id: "bridge-model", capabilities: { text: true, tools: true } }]),
    });
    const { fetchModelListUnified } = await import("./modelListing");
    listAnswer = () => HttpResponse.error();
    const models = await fetchModelListUnified(
      { shouldUseHttpApi: true, httpApiBase: LOCAL, venvDir: "/r/venv" },
      { apiType: "openai", baseUrl: "https://llm.example.com/v1", providerSlug: null, apiKey: "sk" },
    );
    expect(models).toEqual([{ id: "bridge-model", name: "bridge-model", capabilities: { text: true, tools: true } }]);
    expect(desktop.calls("zelmorvin_list_models")[0].payload).toEqual({
      venvDir: "/r/venv",
      apiType: "openai",
      baseUrl: "https://llm.example.com/v1",
      providerSlug: null,
      apiKey: "sk",
    });
  });

  it("outside the shell lists straight from the provider: Anthropic paths and headers, sorted OpenAI lists", async () => {
    const { fetchModelListUnified, listModelsDirect } = await import("./modelListing");
    const anthropic = await fetchModelListUnified(
      { shouldUseHttpApi: false, httpApiBase: LOCAL, venvDir: "" },
      { apiType: "anthropic", baseUrl: "https://llm.example.com/v1/", providerSlug: "anthropic", apiKey: "ak" },
    );
    expect(seen[0].url).toBe("https://llm.example.com/v1/models");
    expect(seen[0].headers).toMatchObject({ "x-api-key": "ak", authorization: "Bearer ak", "anthropic-version": "2023-06-01" });
    expect(anthropic.map((m) => [m.id, m.name])).toEqual([
      ["zeta-vl", "zeta-vl"],
      ["alpha", "Alpha"],
    ]);
    await listModelsDirect({ apiType: "anthropic", baseUrl: "https://llm.example.com", apiKey: "ak" });
    expect(seen[1].url).toBe("https://llm.example.com/v1/models");

    const openai = await listModelsDirect({ apiType: "openai", baseUrl: "https://llm.example.com/v1", apiKey: "k" });
    expect(openai.map((m) => m.id)).toEqual(["alpha", "zeta-vl"]);
    expect(openai[1].capabilities.vision).toBe(true);
    const denied = await listModelsDirect({ apiType: "openai", baseUrl: "https://llm.example.com/denied/v1", apiKey: "k" }).catch((e: unknown) => e);
    expect(denied).toMatchObject({ status: 401, reason: "bad key" });
    expect((await import("./modelListError")).classifyModelListError(denied, t)).toBe("llm.fetchErrorAuth");
  });

  it("answers presets without a request for coding plans, LongCat and MiniMax", async () => {
    const { listModelsDirect } = await import("./modelListing");
    const ids = async (slug: string, baseUrl: string, apiType = "openai") =>
      (await listModelsDirect({ apiType, baseUrl, providerSlug: slug, apiKey: "k" })).map((m) => m.id);
    expect(await ids("volcengine", "https://ark.cn-beijing.volces.com/api/coding")).toContain("doubao-seed-code");
    expect(await ids("dashscope", "https://coding.dashscope.aliyuncs.com/v1")).toContain("qwen3.5-plus");
    expect(await ids("qianfan", "https://qianfan.baidubce.com/v2/coding")).toEqual(["kimi-k2.5", "deepseek-v3.2", "glm-5", "minimax-m2.5"]);
    expect(await ids("longcat", "https://api.longcat.chat/openai")).toHaveLength(4);
    expect(await ids("minimax-cn", "https://api.minimaxi.com/anthropic", "anthropic")).toContain("MiniMax-M2.7");
    expect(await ids("custom", "https://proxy.minimax.example/v1")).toHaveLength(6);
    expect(seen).toEqual([]);
  });
});
