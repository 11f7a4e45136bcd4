// Conversations kept before servers were told apart (under the plain keys) belong to the server
// the page was used with then: the desktop's remembered remote address, the mobile shell's active
// server, else the page's own backend. They show there, never at another server, and another
// server's sync that answers no sessions leaves them; the server they belong to takes them over
// without losing one, beside what it kept under its own keys.
import { render, screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { createElement, type ComponentType } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../../test/fakeShell";
import { answersThrough } from "../../test/handAnswered";
import { serveDuringTests } from "../../test/serveDuringTests";
import type { ChatViewProps } from "./ChatView";

const LOCAL = "http://127.0.0.1:18900";
const REMOTE = "http://r.test:18900";
const PHONE_SERVER = "http://s1.test:18900";
const PHONE_OTHER = "http://s2.test:18900";

const KEPT = { id: "kept-talk", title: "kept talk", lastMessage: "kept question", timestamp: 1, messageCount: 2 };
const KEPT_MESSAGES = [
  { id: "m1", role: "user", content: "kept question", timestamp: 1 },
  { id: "m2", role: "assistant", content: "kept answer", timestamp: 2 },
];

/** Each server's sessions: the one the conversations were used with knows them, the others have none. */
let sessionsAt: Record<string, object[]> = {};
/** Each server's data epoch, where it answers one. */
let epochAt: Record<string, string> = {};
const server = serveDuringTests(
  http.post("*/api/logs/*", () => new HttpResponse(null, { status: 204 })),
  http.get("*/api/sessions", ({ request }) => {
    const origin = new URL(request.url).origin;
    return HttpResponse.json({ sessions: sessionsAt[origin] ?? [], ready: true, data_epoch: epochAt[origin] });
  }),
  http.get("*/api/sessions/:id/history", () => HttpResponse.json({ messages: [] })),
  http.get("*/api/chat/busy", () => HttpResponse.json({ busy_conversations: [] })),
  http.get("*/api/stats/tokens/context", () => HttpResponse.json({ context_tokens: 0, context_limit: 0 })),
  http.get("*/api/agents/profiles", () => HttpResponse.json({ profiles: [] })),
  http.get("*/api/orgs", () => HttpResponse.json([])),
);

interface EarlierCase {
  name: string;
  mode: "desktop" | "mobile";
  /** What the page kept of the server it was used with: the remembered address, the active server. */
  remember: () => void;
  /** What leaving that server changes there (a disconnection forgets the address, a switch the active server). */
  leave: () => void;
  usedWith: string;
  /** Another server the page goes to next. */
  other: string;
}

const servers = (active: string) => {
  localStorage.setItem(
    "zelmorvin_servers",
    JSON.stringify([
      { id: "s1", name: "one", url: PHONE_SERVER, addedAt: 1 },
      { id: "s2", name: "two", url: PHONE_OTHER, addedAt: 2 },
    ]),
  );
  localStorage.setItem("zelmorvin_active_server", active);
};

const CASES: EarlierCase[] = [
  {
    name: "a desktop connected to a remote server, then back at its local backend",
    mode: "desktop",
    remember: () => localStorage.setItem("zelmorvin_apiBaseUrl", REMOTE),
    leave: () => localStorage.removeItem("zelmorvin_apiBaseUrl"),
    usedWith: REMOTE,
    other: LOCAL,
  },
  {
    name: "the mobile shell, then at another of its servers",
    mode: "mobile",
    remember: () => servers("s1"),
    leave: () => servers("s2"),
    usedWith: PHONE_SERVER,
    other: PHONE_OTHER,
  },
  {
    name: "a desktop that only ever used its local backend, then connected to a remote one",
    mode: "desktop",
    remember: () => undefined,
    leave: () => localStorage.setItem("zelmorvin_apiBaseUrl", REMOTE),
    usedWith: LOCAL,
    other: REMOTE,
  },
];

let shell: FakeShell | null = null;

/** The chat view and store of a page started afresh in `mode` (the run mode is fixed at load). */
async function startPage(mode: EarlierCase["mode"]) {
  vi.resetModules();
  if (mode === "desktop") shell = installFakeShell(() => null);
  else window.__ZV_MOBILE__ = { platform: "android" };
  const { initI18n } = await import("../../i18n");
  initI18n("zh");
  const { default: ChatView } = await import("./ChatView");
  const { chatStore } = await import("./chatStore");
  return { ChatView: ChatView as ComponentType<ChatViewProps>, chatStore };
}

const props = (base: string, serviceRunning = true) =>
  ({ serviceRunning, apiBaseUrl: base, visible: true, multiAgentEnabled: false, endpoints: [], askConfirm: () => undefined }) as unknown as ChatViewProps;

type Store = ReturnType<typeof import("./chatStore").chatStore>;

/** Counts the changes of a store's conversation list (a sync applied writes it, whatever it found). */
function listChanges(store: Store) {
  let count = 0;
  const stop = store.subscribe((change) => void (change.kind === "conversations" && count++));
  afterEachStops.push(stop);
  return () => count;
}
const afterEachStops: (() => void)[] = [];

/** What an earlier version stored: under the plain keys, with no server named. */
function keepEarlier() {
  localStorage.setItem("chat_conversations", JSON.stringify([KEPT]));
  localStorage.setItem("chat_activeConvId", KEPT.id);
  localStorage.setItem(`chat_msgs_${KEPT.id}`, JSON.stringify(KEPT_MESSAGES));
}

// the view's modules are transformed once, before the first test loads them afresh
beforeAll(() => import("./ChatView"));
beforeEach(() => {
  keepEarlier();
  epochAt = {};
});
afterEach(() => {
  afterEachStops.splice(0).forEach((stop) => stop());
  shell?.uninstall();
  shell = null;
  delete window.__ZV_MOBILE__;
  server.resetHandlers();
  server.events.removeAllListeners();
});

describe("conversations kept before servers were told apart", () => {
  it.each(CASES.map((entry) => [entry.name, entry] as const))(
    "%s: shown at the server they were used with, and left by another's empty sync",
    async (_name, entry) => {
      entry.remember();
      sessionsAt = { [entry.usedWith]: [{ id: KEPT.id, title: KEPT.title, messageCount: 2 }] };
      const { ChatView, chatStore } = await startPage(entry.mode);

      // the page opens at that server before its backend runs, then leaves it
      const view = render(createElement(ChatView, props(entry.usedWith, false)));
      entry.leave();
      const otherSynced = listChanges(chatStore(entry.other));
      view.rerender(createElement(ChatView, props(entry.other)));
      await waitFor(() => expect(otherSynced()).toBe(1));
      expect(screen.getByTestId("conversation-sidebar")).toHaveTextContent("暂无数据");
      expect(screen.queryByText("kept answer")).toBeNull();

      view.rerender(createElement(ChatView, props(entry.usedWith)));
      expect(await screen.findByText("kept answer")).toBeInTheDocument();
      expect(within(screen.getByTestId("conversation-sidebar")).getByText("kept talk")).toBeInTheDocument();
    },
  );

  const EPOCHS = [
    ["the data epoch they were kept in", "e1", [KEPT.id]],
    ["a newer data epoch (the server's data was reset since)", "e2", []],
  ] as const;
  it.each(CASES.flatMap((entry) => EPOCHS.map(([epochName, epoch, left]) => [entry.name, epochName, entry, epoch, left] as const)))(
    "%s: answered %s, keep what that epoch leaves of them",
    async (_name, _epochName, entry, epoch, left) => {
      entry.remember();
      localStorage.setItem("zelmorvin_data_epoch", "e1");
      sessionsAt = { [entry.usedWith]: [{ id: KEPT.id, title: KEPT.title, messageCount: 2 }] };
      epochAt = { [entry.usedWith]: epoch };
      const { ChatView, chatStore } = await startPage(entry.mode);

      const synced = listChanges(chatStore(entry.usedWith));
      render(createElement(ChatView, props(entry.usedWith)));
      await waitFor(() => expect(synced()).toBe(1));
      expect(chatStore(entry.usedWith).conversations().map((c) => c.id)).toEqual(left);
      expect(chatStore(entry.usedWith).dataEpoch()).toBe(epoch);
    },
  );

  it("wait on the mobile shell for a server to be chosen, and go to that one", async () => {
    const { chatStore } = await startPage("mobile");
    // a store asked for while no server is chosen yet
    expect(chatStore("").conversations()).toEqual([]);
    servers("s2");
    expect(chatStore(PHONE_OTHER).conversations()).toEqual([KEPT]);
    expect(chatStore(PHONE_OTHER).messages(KEPT.id)).toEqual(KEPT_MESSAGES);
  });

  it("are joined to what the remote server kept under its own keys, and move there only once their new copy is written", async () => {
    localStorage.setItem("zelmorvin_apiBaseUrl", REMOTE);
    // given to the remote server when the page was used with it
    localStorage.setItem("zelmorvin_chat_plain_keys_owner", REMOTE);
    const ownTalk = { id: "own-talk", title: "own talk", lastMessage: "", timestamp: 5, messageCount: 0 };
    localStorage.setItem(`chat_conversations@${REMOTE}`, JSON.stringify([ownTalk]));
    sessionsAt = { [REMOTE]: [{ id: "own-talk", title: "own talk" }] };
    const { ChatView, chatStore } = await startPage("desktop");

    // the remote server's keys refuse writes: the kept list stays where it was
    const original = Storage.prototype.setItem;
    const refuse = vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
      if (key.endsWith(`@${REMOTE}`)) throw new DOMException("full", "QuotaExceededError");
      original.call(this, key, value);
    });
    const synced = listChanges(chatStore(REMOTE));
    const view = render(createElement(ChatView, props(REMOTE)));
    await waitFor(() => expect(synced()).toBe(1));
    expect(screen.getByText("kept talk")).toBeInTheDocument();
    expect(screen.getByText("own talk")).toBeInTheDocument();
    expect(JSON.parse(localStorage.getItem("chat_conversations") ?? "[]")).toEqual([KEPT]);
    view.unmount();

    refuse.mockRestore();
    render(createElement(ChatView, props(REMOTE)));
    await waitFor(() => expect(synced()).toBe(2));
    expect(chatStore(REMOTE).conversations().map((c) => c.id)).toEqual(["own-talk", "kept-talk"]);
    expect(localStorage.getItem("chat_conversations")).toBeNull();
    expect(chatStore(REMOTE).messages(KEPT.id).map((m) => m.content)).toEqual(["kept question", "kept answer"]);
  });

  it("of a page that kept a remote server's under that server's own keys are the local backend's, also while that server is remembered", async () => {
    localStorage.setItem("zelmorvin_apiBaseUrl", REMOTE);
    const remoteTalk = { id: "remote-talk", title: "remote talk", lastMessage: "", timestamp: 5, messageCount: 0 };
    localStorage.setItem(`chat_conversations@${REMOTE}`, JSON.stringify([remoteTalk]));
    sessionsAt = { [LOCAL]: [{ id: KEPT.id, title: KEPT.title, messageCount: 2 }] };
    const { chatStore } = await startPage("desktop");

    expect(chatStore(REMOTE).conversations().map((c) => c.id)).toEqual(["remote-talk"]);
    expect(chatStore(LOCAL).conversations().map((c) => c.id)).toEqual([KEPT.id]);
    expect(chatStore(LOCAL).messages(KEPT.id)).toEqual(KEPT_MESSAGES);
  });
});

describe("in a store too full to record whose they are", () => {
  it("a remote server's conversations kept under the plain keys outlive the local backend's empty sync after a disconnection, in this run and the next", async () => {
    localStorage.setItem("zelmorvin_apiBaseUrl", REMOTE);
    sessionsAt = { [REMOTE]: [{ id: KEPT.id, title: KEPT.title, messageCount: 2 }] };
    const kept = () => [localStorage.getItem("chat_conversations"), localStorage.getItem(`chat_msgs_${KEPT.id}`)];
    const before = kept();
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    let localSyncs = 0;
    server.events.on("response:mocked", ({ request }) => {
      if (request.url.startsWith(`${LOCAL}/api/sessions?`)) localSyncs++;
    });

    for (const run of ["disconnected in this run", "started again after it"]) {
      const { ChatView } = await startPage("desktop");
      if (run === "disconnected in this run") {
        const atRemote = render(createElement(ChatView, props(REMOTE)));
        await screen.findByText("kept answer");
        atRemote.unmount();
        localStorage.removeItem("zelmorvin_apiBaseUrl");
      }
      const syncsBefore = localSyncs;
      const atLocal = render(createElement(ChatView, props(LOCAL)));
      await waitFor(() => expect(localSyncs).toBeGreaterThan(syncsBefore));
      await answersThrough();
      // whose they are was decided once in a run: the local backend does not list them after the disconnection
      if (run === "disconnected in this run") expect(screen.queryByText("kept talk")).toBeNull();
      atLocal.unmount();
      expect(kept(), run).toEqual(before);
    }
  });
});
