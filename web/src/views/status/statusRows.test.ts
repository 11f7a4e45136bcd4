import { describe, expect, it } from "vitest";
import { endpointsFromConfig, endpointsFromModels, imHealthFromChannels } from "../../api/statusData";
import { linePieces, shownLines, LOG_LEVELS, type LogLevel } from "./logLines";
import { endpointRowState, IM_STATUS_CHANNELS, imRowState } from "./rowState";

const item = (keyPresent: boolean) => ({
  name: "main",
  provider: "p",
  apiType: "openai",
  baseUrl: "",
  model: "m",
  keyEnv: "K",
  keyPresent,
  enabled: true,
});

describe("endpoint rows", () => {
  it.each([
    ["no health, key present", item(true), undefined, { dot: "unknown", text: "—", keyMissing: false }],
    ["no health, key missing", item(false), undefined, { dot: "unhealthy", keyMissing: true }],
    ["healthy with latency", item(true), { status: "healthy", latencyMs: 120, error: null }, { dot: "healthy", text: "120ms" }],
    ["healthy without latency", item(true), { status: "healthy", latencyMs: null, error: null }, { dot: "healthy", text: "OK" }],
    ["unhealthy without error", item(true), { status: "unhealthy", latencyMs: 5, error: null }, { dot: "unhealthy", text: "", error: null }],
    ["degraded shows its error, not the latency", item(true), { status: "degraded", latencyMs: 9, error: "slow" }, { dot: "degraded", text: "slow" }],
    ["another status", item(true), { status: "cooldown", latencyMs: null, error: null }, { dot: "unhealthy" }],
  ])("%s", (_name, endpoint, health, expected) => {
    expect(endpointRowState(endpoint, health)).toMatchObject(expected);
  });

  it("cuts a long error to 30 characters and keeps the whole error to copy", () => {
    const error = "连接超时".repeat(10);
    const row = endpointRowState(item(true), { status: "unhealthy", latencyMs: null, error });
    expect(row.text).toBe(`${Array.from(error).slice(0, 30).join("")}…`);
    expect(row.error).toBe(error);
  });

  it("takes key presence from the status answer, else from the .env", () => {
    const items = endpointsFromConfig(
      [
        { name: "a", api_key_env: "A_KEY" },
        { name: "b", api_key_env: "B_KEY", enabled: false },
        { api_key_env: "NONAME" },
      ],
      [{ name: "a", key_present: false }],
      { A_KEY: "x", B_KEY: "  " },
    );
    expect(items.map((entry) => [entry.name, entry.keyPresent, entry.enabled])).toEqual([
      ["a", false, true],
      ["b", false, false],
    ]);
  });

  it("leaves a key unknown when the status could not be read, and shows no missing key for it", () => {
    const [a, b] = endpointsFromConfig(
      [
        { name: "a", api_key_env: "A_KEY" },
        { name: "b", api_key_env: "B_KEY" },
      ],
      null,
      { A_KEY: "x" },
    );
    expect([a.keyPresent, b.keyPresent]).toEqual([true, null]);
    expect(endpointRowState(b, undefined)).toEqual({ dot: "unknown", text: "—", keyMissing: false, error: null });
  });

  it("seeds health from the model listing", () => {
    const { items, health } = endpointsFromModels([
      { endpoint: "x", has_api_key: true, status: "unhealthy" },
      { name: "y" },
    ]);
    expect(items.map((entry) => [entry.name, entry.keyPresent])).toEqual([
      ["x", true],
      ["y", false],
    ]);
    expect(health).toEqual({
      x: { status: "unhealthy", latencyMs: null, error: "endpoint unhealthy" },
      y: { status: "unknown", latencyMs: null, error: null },
    });
  });
});

describe("messaging channel rows", () => {
  const telegram = IM_STATUS_CHANNELS[0];
  it.each([
    ["off and unchecked", {}, undefined, false, { dot: "disabled", label: "disabled" }],
    ["off in .env but checked online", {}, { status: "online", error: null, lastCheckedAt: null }, false, { dot: "healthy", label: "online" }],
    ["checked offline", {}, { status: "failed", error: "x", lastCheckedAt: null }, false, { dot: "unhealthy", label: "offline" }],
    ["on with its keys", { TELEGRAM_ENABLED: "True", TELEGRAM_BOT_TOKEN: "t" }, undefined, false, { dot: "unknown", label: "configured" }],
    ["on without keys, service down", { TELEGRAM_ENABLED: "true" }, undefined, false, { dot: "degraded", label: "keyMissing" }],
    ["on without keys, service up", { TELEGRAM_ENABLED: "true" }, undefined, true, { dot: "unknown", label: "dash" }],
  ])("%s", (_name, env, health, running, expected) => {
    expect(imRowState(telegram, env, health, running)).toEqual(expected);
  });

  it("lets an online bot win its platform's slot", () => {
    const map = imHealthFromChannels([
      { channel: "bot-a", channel_type: "feishu", status: "offline" },
      { channel: "bot-b", channel_type: "feishu", status: "online" },
      { channel: "bot-c", channel_type: "feishu", status: "offline" },
      { name: "telegram" },
    ]);
    expect(map.feishu.status).toBe("online");
    expect(map["bot-c"].status).toBe("offline");
    expect(map.telegram).toEqual({ status: "unknown", error: null, lastCheckedAt: null });
  });
});

describe("service log lines", () => {
  const all = new Set<LogLevel>(LOG_LEVELS);
  it("files a line under its most severe level word", () => {
    const content = "\n a WARNING then ERROR \nplain\n\u001b[31mDEBUG\u001b[0m x\n";
    expect(shownLines(content, all).map((line) => line.level)).toEqual(["ERROR", "INFO", "DEBUG"]);
    const withoutError = new Set<LogLevel>(["WARN", "INFO", "DEBUG"]);
    expect(shownLines(content, withoutError).map((line) => line.level)).toEqual(["INFO", "DEBUG"]);
  });

  it("cuts a line into highlighted pieces without colour codes", () => {
    const pieces = linePieces("2026-01-02 03:04:05,678 \u001b[32mINFO\u001b[0m zelmorvin.core.agent - [chat] <b>hi</b>\r");
    expect(pieces).toEqual([
      { kind: "time", text: "2026-01-02 03:04:05,678" },
      { kind: "text", text: " " },
      { kind: "level", text: "INFO" },
      { kind: "text", text: " " },
      { kind: "module", text: "zelmorvin.core.agent" },
      { kind: "text", text: " - " },
      { kind: "tag", text: "[chat]" },
      { kind: "text", text: " <b>hi</b>" },
    ]);
  });
});
