// Two places of one server (two workspaces) share its chat store: what the view at the first had
// not yet saved when the user switched (a title being typed, messages a command just added, the
// composer's text) is there at the second, even though the second view read the store before the
// first one's last save. What was typed and not sent stays with its conversation and server while
// the page runs: through a stopped service and a visit to another server.
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { createElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initI18n } from "../../i18n";
import { answersThrough, handAnswered, HOLD, type HandAnswered } from "../../test/handAnswered";
import { runningViewProps } from "../../test/viewProps";
import ChatView from "./ChatView";
import { chatStore } from "./chatStore";

vi.mock("../../platform", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../platform")>()),
  onWsEvent: () => () => undefined,
}));

initI18n("zh");

const A = "http://a.test:18900";
const B = "http://b.test:18900";
const QUESTION = { id: "m1", role: "user", content: "alpha question", timestamp: 1 };
const ANSWER = { id: "m2", role: "assistant", content: "alpha answer", timestamp: 2 };

/** What the server knows of its one conversation, and which of its reads the test holds after the switch. */
let messageCount = 2;
let holding = false;
function route(method: string, url: URL): unknown {
  if (method !== "GET") return { ok: true };
  if (holding) return HOLD;
  const tag = url.origin === A ? "alpha" : "beta";
  if (url.pathname === "/api/sessions") return { sessions: [{ id: `${tag}-talk`, title: `${tag} talk`, messageCount }], ready: true };
  if (url.pathname === "/api/sessions/alpha-talk/history") return { messages: [QUESTION, ANSWER] };
  if (url.pathname.endsWith("/history")) return { messages: [] };
  if (url.pathname === "/api/chat/busy") return { busy_conversations: [] };
  if (url.pathname === "/api/stats/tokens/context") return { context_tokens: 0, context_limit: 0 };
  return {};
}

let backend: HandAnswered;
beforeEach(() => {
  backend = handAnswered(route);
  messageCount = 2;
  holding = false;
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
  const alpha = chatStore(A);
  alpha.changeConversations(() => [{ id: "alpha-talk", title: "alpha talk", lastMessage: "", timestamp: 1, messageCount: 2 }]);
  alpha.setActiveId("alpha-talk");
  alpha.saveMessages("alpha-talk", [QUESTION, ANSWER] as never);
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const at = (base: string, workspace: string, serviceRunning = true) =>
  createElement(ChatView, runningViewProps(base, { currentWorkspaceId: workspace, serviceRunning, multiAgentEnabled: false }));

async function mountAt(base: string, workspace: string) {
  const view = render(at(base, workspace));
  await answersThrough();
  return view;
}

const composer = () => screen.getByRole("textbox", { name: "发送" }) as HTMLTextAreaElement;
const sidebar = () => within(screen.getByTestId("conversation-sidebar"));

/** Answers every read held since the switch, as the server would have. */
async function answerHeld() {
  holding = false;
  const paths = ["/api/sessions", "/api/sessions/alpha-talk/history", "/api/chat/busy", "/api/stats/tokens/context"];
  for (const path of paths) {
    while (await backend.answer(`GET ${A}${path}`, route("GET", new URL(A + path))).then(() => true, () => false));
  }
}

interface UnsavedCase {
  name: string;
  /** Leaves something unsaved in the view at the first workspace. */
  leave: () => void;
  /** What the server answers meanwhile. */
  server?: () => void;
  /** It is at the second workspace, before and after that view's reads are answered. */
  there: () => void;
}

const UNSAVED: UnsavedCase[] = [
  {
    name: "a conversation's title being typed",
    leave: () => {
      fireEvent.contextMenu(sidebar().getByText("alpha talk"));
      fireEvent.click(screen.getByRole("menuitem", { name: "重命名" }));
      fireEvent.change(screen.getByDisplayValue("alpha talk"), { target: { value: "alpha renamed" } });
    },
    there: () => {
      expect(sidebar().getByText("alpha renamed")).toBeInTheDocument();
      expect(chatStore(A).conversations()).toMatchObject([{ id: "alpha-talk", title: "alpha renamed", titleGenerated: true }]);
    },
  },
  {
    name: "a message a command added less than the cache's delay before, while the next view's longer history is out",
    // the server counts one message more than the cache holds, so the next view reads its history
    server: () => void (messageCount = 3),
    leave: () => {
      fireEvent.change(composer(), { target: { value: "/plan" } });
      fireEvent.keyDown(composer(), { key: "Enter" });
      expect(screen.getByText("已开启 Plan 模式")).toBeInTheDocument();
    },
    there: () => {
      expect(screen.getByText("已开启 Plan 模式")).toBeInTheDocument();
      expect(chatStore(A).messages("alpha-talk").map((m) => m.content)).toEqual(["alpha question", "alpha answer", "已开启 Plan 模式"]);
    },
  },
  {
    name: "what was typed into the composer",
    leave: () => fireEvent.change(composer(), { target: { value: "half a thought" } }),
    there: () => expect(composer().value).toBe("half a thought"),
  },
];

describe("at a switch to another workspace of the same server, what had not been saved", () => {
  it.each(UNSAVED.map((entry) => [entry.name, entry] as const))("%s is there", async (_name, entry) => {
    entry.server?.();
    const view = await mountAt(A, "w1");
    expect(screen.getByText("alpha answer")).toBeInTheDocument();
    entry.leave();

    holding = true;
    act(() => view.rerender(at(A, "w2")));
    await answersThrough();
    entry.there();

    await answerHeld();
    await act(() => vi.advanceTimersByTimeAsync(1000));
    await answersThrough();
    entry.there();
  });
});

describe("what was typed and not sent", () => {
  it("stays with its conversation and server: through Stop, a remote server, Disconnect and Start", async () => {
    const view = await mountAt(A, "w1");
    fireEvent.change(composer(), { target: { value: "alpha draft" } });

    view.rerender(at(A, "w1", false)); // the service stops
    view.rerender(at(B, "w1")); // connected to another server
    await answersThrough();
    expect(composer().value).toBe("");
    fireEvent.change(composer(), { target: { value: "beta draft" } });

    view.rerender(at(A, "w1", false)); // disconnected: back at the first, stopped
    view.rerender(at(A, "w1")); // started
    await answersThrough();
    expect(composer().value).toBe("alpha draft");

    // another conversation has a box of its own, and the first one's text waits for it
    fireEvent.click(screen.getByTitle("新对话"));
    expect(composer().value).toBe("");
    fireEvent.click(sidebar().getByText("alpha talk"));
    expect(composer().value).toBe("alpha draft");
  });
});

describe("a view writes back only what changed", () => {
  it("opening a kept conversation in a full store evicts no other conversation's messages", async () => {
    const alpha = chatStore(A);
    alpha.changeConversations((list) => [...list, { id: "older-talk", title: "older talk", lastMessage: "", timestamp: 0, messageCount: 1 }]);
    alpha.saveMessages("older-talk", [QUESTION] as never);
    const original = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
      if (key.startsWith("chat_msgs_")) throw new DOMException("full", "QuotaExceededError");
      original.call(this, key, value);
    });
    await mountAt(A, "w1");
    expect(screen.getByText("alpha answer")).toBeInTheDocument();
    await act(() => vi.advanceTimersByTimeAsync(1000));
    await answersThrough();
    expect(alpha.messages("older-talk")).toEqual([QUESTION]);
  });
});
