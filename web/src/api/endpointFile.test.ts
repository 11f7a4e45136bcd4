import { describe, expect, it } from "vitest";
import { parseEndpointLists, parseStartupEndpoints } from "./endpointFile";
import { defaultEndpointName, keyEnvForSlug, storageKeyEnv, suggestKeyEnv } from "../config/endpointNaming";

describe("endpoint lists", () => {
  it("normalise each list with its defaults, drop nameless records and order by priority", () => {
    const text = JSON.stringify({
      endpoints: [
        { name: "late", provider: "openai", model: "gpt" },
        { name: "second", priority: "2", capabilities: ["text", "tools"], enabled: false, rpm_limit: "x" },
        { provider: "nameless" },
        { name: "first", priority: 1, pricing_tiers: [{ max_input: 1000, input_price: "0.5" }], note: "hi" },
        { name: "also-late", timeout: 60 },
      ],
      compiler_endpoints: [{ name: "c" }],
      stt_endpoints: [{ name: "s", api_type: "openai_responses" }],
    });
    const lists = parseEndpointLists(text);
    expect(lists.endpoints.map((e) => [e.name, e.priority])).toEqual([
      ["first", 1],
      ["second", 2],
      ["late", 999],
      ["also-late", 999],
    ]);
    const [first, second, late] = lists.endpoints;
    expect(first.pricing_tiers).toEqual([{ max_input: 1000, input_price: 0.5, output_price: 0 }]);
    expect(first.note).toBe("hi");
    expect(second).toMatchObject({ enabled: false, rpm_limit: 0, capabilities: ["text", "tools"] });
    expect(late).toMatchObject({
      api_type: "",
      max_tokens: 0,
      context_window: 200000,
      timeout: 180,
      capabilities: [],
      enabled: true,
      note: null,
    });
    expect(late.pricing_tiers).toBeUndefined();
    expect(lists.compiler_endpoints[0]).toMatchObject({
      api_type: "openai",
      priority: 1,
      max_tokens: 2048,
      timeout: 30,
      capabilities: ["text"],
    });
    expect(lists.stt_endpoints[0]).toMatchObject({ api_type: "openai_responses", context_window: 0, timeout: 60 });
    expect(lists.stt_endpoints[0].rpm_limit).toBeUndefined();
  });

  it("treat an empty file as no endpoints and reject malformed JSON", () => {
    expect(parseEndpointLists("")).toEqual({ endpoints: [], compiler_endpoints: [], stt_endpoints: [] });
    expect(() => parseEndpointLists("{oops")).toThrow();
    expect(parseStartupEndpoints(JSON.stringify({ endpoints: [{ name: "a" }] }))[0].priority).toBe(1);
  });
});

describe("names", () => {
  it("derive key variables and endpoint names", () => {
    expect(keyEnvForSlug("my-llm")).toBe("MY_LLM_API_KEY");
    expect(suggestKeyEnv({ slug: "deepseek", api_key_env_suggestion: "DEEPSEEK_API_KEY" }, new Set(["DEEPSEEK_API_KEY"]))).toBe(
      "DEEPSEEK_API_KEY_2",
    );
    expect(suggestKeyEnv({ slug: "x.y" }, new Set())).toBe("X_Y_API_KEY");
    const taken = new Set(["CUSTOM_API_KEY", ...Array.from({ length: 98 }, (_, i) => `CUSTOM_API_KEY_${i + 2}`)]);
    expect(storageKeyEnv("", taken)).toMatch(/^CUSTOM_API_KEY_[0-9a-z]{6}$/);
    expect(defaultEndpointName("openrouter", "meta/llama\\\\3")).toBe("openrouter-meta-llama-3");
    expect(defaultEndpointName("", "")).toBe("provider-primary");
    expect(defaultEndpointName("s", "m".repeat(100))).toHaveLength(64);
  });
});

describe("endpoint record rules", async () => {
  const { extraParamsFor, isHttpBaseUrl, normalizeCapabilities } = await import("../config/endpointRecord");
  it("accept only http(s) base URLs, keep capabilities non-empty, switch on DashScope thinking", () => {
    expect(["HTTPS://a", "http://b", "ftp://c", "javascript:x", " https://d"].map(isHttpBaseUrl)).toEqual([
      true,
      true,
      false,
      false,
      true,
    ]);
    expect(normalizeCapabilities([])).toEqual(["text"]);
    expect(normalizeCapabilities(["tools", "bogus", "text"])).toEqual(["text", "tools"]);
    expect(extraParamsFor("dashscope", ["text", "thinking"])).toEqual({ enable_thinking: true });
    expect(extraParamsFor("openai", ["thinking"])).toBeUndefined();
  });
});
