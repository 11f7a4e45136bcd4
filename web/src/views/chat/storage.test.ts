import { afterEach, describe, expect, it, vi } from "vitest";
import { relativeTime } from "./relativeTime";
import { chatStore } from "./chatStore";
import { KEYS } from "./storage";
import type { ChatMessage } from "./types";

afterEach(() => vi.restoreAllMocks());

// the local backend keeps the plain keys
const { conversations: loadConversations, messages: loadMessageCache, saveOpenConversation: saveOpenConversationCache } = chatStore("http://127.0.0.1:18900");

describe("message cache", () => {
  const chained: ChatMessage = {
    id: "r",
    role: "assistant",
    content: "answer",
    timestamp: 1,
    streaming: true,
    thinkingChain: [{ iteration: 1, entries: [{ kind: "text", content: "x".repeat(500) }], toolCalls: [], hasThinking: false, collapsed: true }],
  };

  it("drops chains, then evicts the oldest other conversation's cache, when the store is full", () => {
    localStorage.setItem(KEYS.conversations, JSON.stringify([{ id: "open" }, { id: "newer" }, { id: "oldest" }]));
    localStorage.setItem("chat_msgs_oldest", "[1]");
    localStorage.setItem("chat_msgs_newer", "[2]");
    const original = Storage.prototype.setItem;
    let evicted = false;
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
      if (key === "chat_msgs_open" && !evicted) throw new DOMException("full", "QuotaExceededError");
      original.call(this, key, value);
    });
    vi.spyOn(Storage.prototype, "removeItem").mockImplementation(function (this: Storage, key: string) {
      if (key === "chat_msgs_oldest") evicted = true;
      delete (this as unknown as Record<string, string>)[key];
    });
    expect(saveOpenConversationCache("open", [chained])).toBe(true);
    expect(localStorage.getItem("chat_msgs_oldest")).toBeNull();
    expect(localStorage.getItem("chat_msgs_newer")).toBe("[2]");
    const [saved] = loadMessageCache("open");
    expect(saved).not.toHaveProperty("streaming");
    expect(saved.thinkingChain).toHaveLength(1);
  });

  it("reads unparseable storage as empty", () => {
    localStorage.setItem("chat_msgs_x", "{broken");
    expect(loadMessageCache("x")).toEqual([]);
  });
});

describe("stored lists", () => {
  it("keep only the entries whose shown parts read, with missing parts at their defaults", () => {
    localStorage.setItem(
      KEYS.conversations,
      JSON.stringify([null, 7, { title: "no id" }, { id: "c1", title: { text: "x" }, lastMessage: 5 }, { id: "c2", title: "Trip" }]),
    );
    expect(loadConversations().map((c) => [c.id, c.title, c.lastMessage])).toEqual([
      ["c1", "", ""],
      ["c2", "Trip", ""],
    ]);
    localStorage.setItem("chat_msgs_c1", JSON.stringify([{ id: "m", role: "robot", content: "x" }, { id: "n", role: "user", content: ["x"] }]));
    expect(loadMessageCache("c1")).toEqual([{ id: "n", role: "user", content: "", timestamp: 0 }]);
  });
});

describe("relative time", () => {
  it.each([
    [59, "刚刚"],
    [60, "1m"],
    [59 * 60, "59m"],
    [3600, "1h"],
    [24 * 3600, "1d"],
  ])("an age of %i s reads %s", (seconds, text) => {
    expect(relativeTime(1_000_000_000 - seconds * 1000, 1_000_000_000)).toBe(text);
  });
});
