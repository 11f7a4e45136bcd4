// The conversations this browser keeps belong to the server they came from: the page's own
// backend's (under the plain keys, in a browser build that was never used with another server)
// are neither listed, shown nor sent at another server, that server's are kept apart, and going
// back shows the page's own again. Those an earlier version kept for a remote server: earlierKeys.test.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { createElement } from "react";
import { initI18n } from "../../i18n";
import { serveDuringTests } from "../../test/serveDuringTests";
import ChatView, { type ChatViewProps } from "./ChatView";
import { chatStore } from "./chatStore";

vi.mock("../../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../platform")>()),
  onWsEvent: () => () => undefined,
}));

initI18n("zh");

const LOCAL = "http://127.0.0.1:18900";
const OTHER = "http://b.test:18900";

/** Every request the page made, with its body. */
const sent: { url: string; body: string }[] = [];
const tagOf = (url: string) => (new URL(url).origin === LOCAL ? "alpha" : "beta");

const server = serveDuringTests(
  http.post("*/api/logs/*", () => new HttpResponse(null, { status: 204 })),
  http.get("*/api/sessions", ({ request }) =>
    HttpResponse.json({ sessions: [{ id: `${tagOf(request.url)}-talk`, title: `${tagOf(request.url)} talk`, messageCount: 2 }], ready: true }),
  ),
  http.get("*/api/sessions/:id/history", () => HttpResponse.json({ messages: [] })),
  http.get("*/api/chat/busy", () => HttpResponse.json({ busy_conversations: [] })),
  http.get("*/api/stats/tokens/context", () => HttpResponse.json({ context_tokens: 0, context_limit: 0 })),
  http.post("*/api/chat", () => new HttpResponse('data: {"type":"text_delta","content":"beta reply"}\ndata: {"type":"done"}\n')),
  http.post("*/api/sessions/generate-title", () => HttpResponse.json({ title: "" })),
);

const props = (base: string) =>
  ({ serviceRunning: true, apiBaseUrl: base, visible: true, multiAgentEnabled: false, endpoints: [], askConfirm: () => undefined }) as unknown as ChatViewProps;

const LOCAL_TALK = { id: "alpha-talk", title: "alpha talk", lastMessage: "alpha question", timestamp: 1, messageCount: 2 };
const LOCAL_MESSAGES = [
  { id: "m1", role: "user", content: "alpha question", timestamp: 1 },
  { id: "m2", role: "assistant", content: "alpha answer", timestamp: 2 },
];

beforeEach(() => {
  localStorage.clear();
  // the page's own backend's conversations
  localStorage.setItem("chat_conversations", JSON.stringify([LOCAL_TALK]));
  localStorage.setItem("chat_activeConvId", "alpha-talk");
  localStorage.setItem("chat_msgs_alpha-talk", JSON.stringify(LOCAL_MESSAGES));
  sent.length = 0;
  server.events.on("request:start", async ({ request }) => {
    sent.push({ url: request.url, body: request.method === "GET" ? "" : await request.clone().text() });
  });
});
afterEach(() => server.events.removeAllListeners());

describe("conversations kept in the browser", () => {
  it("stay with their server: not listed, shown nor sent at another, and there again on return", async () => {
    const view = render(createElement(ChatView, props(LOCAL)));
    expect(await screen.findByText("alpha answer")).toBeInTheDocument();

    view.rerender(createElement(ChatView, props(OTHER)));
    expect(await screen.findByText("beta talk")).toBeInTheDocument();
    expect(screen.queryByText("alpha talk")).toBeNull();
    expect(screen.queryByText("alpha answer")).toBeNull();

    const composer = screen.getByPlaceholderText(/输入消息/);
    fireEvent.change(composer, { target: { value: "hello beta" } });
    fireEvent.keyDown(composer, { key: "Enter" });
    expect(await screen.findByText("beta reply")).toBeInTheDocument();
    const toOther = sent.filter((request) => request.url.startsWith(OTHER));
    expect(toOther.filter((request) => `${request.url} ${request.body}`.includes("alpha"))).toEqual([]);
    expect(toOther.some((request) => request.url.endsWith("/api/chat") && request.body.includes('"conversation_id":"beta-talk"'))).toBe(true);

    // each server's conversations under keys of its own; the local ones as they were
    await waitFor(() => expect(chatStore(OTHER).messages("beta-talk").map((m) => m.content)).toEqual(["hello beta", "beta reply"]));
    expect(chatStore(OTHER).conversations().map((c) => c.id)).toEqual(["beta-talk"]);
    expect(JSON.parse(localStorage.getItem("chat_conversations") ?? "[]").map((c: { id: string }) => c.id)).toEqual(["alpha-talk"]);
    expect(JSON.parse(localStorage.getItem("chat_msgs_alpha-talk") ?? "[]")).toEqual(LOCAL_MESSAGES);
    expect(localStorage.getItem("chat_activeConvId")).toBe("alpha-talk");

    view.rerender(createElement(ChatView, props(LOCAL)));
    expect(await screen.findByText("alpha answer")).toBeInTheDocument();
    expect(screen.queryByText("beta talk")).toBeNull();
  });
});
