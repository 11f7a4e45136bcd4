import { describe, expect, it, vi } from "vitest";
import { credentialsFilled, digitsOnly, makeBotId, makePairingCode, sanitizeBotId } from "./botTypes";

describe("bot values", () => {
  it.each([
    ["My Bot #1", "mybot1"],
    ["QQ_bot-Ünï.x/y", "qq_bot-nxy"],
    ["feishu-abc12", "feishu-abc12"],
  ])("id %j is cleaned to %j", (typed, kept) => {
    expect(sanitizeBotId(typed)).toBe(kept);
  });

  it.each([
    ["qqbot", /^qq-[0-9a-z]{1,5}$/],
    ["wework", /^wecom-/],
    ["wework_ws", /^wecom-/],
    ["onebot_reverse", /^onebot-/],
    ["custom", /^custom-/],
  ])("a new %s id reads %s", (type, pattern) => {
    expect(makeBotId(type)).toMatch(pattern);
  });

  it("pairing codes are six digits from the cryptographic source, redrawn past the last whole million", () => {
    const draws = [0xffff_fff0, 4_294_000_000, 123];
    const spy = vi.spyOn(crypto, "getRandomValues").mockImplementation(((array: Uint32Array) => {
      array[0] = draws.shift()!;
      return array;
    }) as typeof crypto.getRandomValues);
    expect(makePairingCode()).toBe("000123");
    expect(spy).toHaveBeenCalledTimes(3);
    spy.mockRestore();
    for (let i = 0; i < 50; i += 1) expect(makePairingCode()).toMatch(/^\d{6}$/);
    expect(digitsOnly("12a-3 4")).toBe("1234");
  });

  it.each([
    ["telegram", { proxy: "http://127.0.0.1:7890", pairing_code: "123456" }, false],
    ["telegram", { bot_token: " 123:abc " }, true],
    ["feishu", { app_id: "   " }, false],
    ["feishu", { app_secret: "s" }, true],
    ["wework", { callback_port: 8080 }, true],
    ["unknown_type", {}, true],
  ])("%s credentials %j are filled: %s", (type, credentials, filled) => {
    expect(credentialsFilled(type, credentials)).toBe(filled);
  });
});
