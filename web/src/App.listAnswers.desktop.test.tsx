// A list answer without its list, in the desktop shell with a running backend: the place that
// shows the list says its read failed (with Retry) and never counts nothing, and what the page
// keeps of the list in the browser stays. Only a real list, empty included, is read as one.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse, ws, type JsonBodyType } from "msw";
import { setupServer } from "msw/node";
import { toast } from "sonner";
import { installFakeShell, SETTLED_DESKTOP_ANSWERS, type FakeShell } from "./test/fakeShell";
import { renderFreshApp, serveAppTests } from "./test/renderApp";

vi.mock("./app/viewRegistry", async (importOriginal) =>
  (await import("./test/eagerViewRegistry")).eagerViewRegistry(importOriginal),
);

const LOCAL = "http://127.0.0.1:18900";

/** What the backend answers for the list a case reads; every other read answers an empty object. */
let listPath = "";
let listAnswer: JsonBodyType = {};
const server = setupServer(
  http.get(`${LOCAL}/api/health`, () => HttpResponse.json({ status: "ok", version: "1.27.5", pid: 42 })),
  http.post("*/api/logs/*", () => new HttpResponse(null, { status: 204 })),
  http.get(`${LOCAL}/*`, ({ request }) => HttpResponse.json(new URL(request.url).pathname === listPath ? listAnswer : {})),
  http.all(`${LOCAL}/*`, () => HttpResponse.json({})),
  ws.link(/\/ws\/events/).addEventListener("connection", () => undefined),
);

let shell: FakeShell;
serveAppTests(server);
beforeEach(() => {
  window.location.hash = "";
  localStorage.clear();
});
afterEach(() => {
  shell.uninstall();
  toast.dismiss();
});

async function startDesktop() {
  // the bridge lists no skills either: its command fails
  shell = installFakeShell((cmd) => (cmd in SETTLED_DESKTOP_ANSWERS ? SETTLED_DESKTOP_ANSWERS[cmd] : null));
  await renderFreshApp();
  await waitFor(() => expect(screen.getByTestId("service-chip")).toHaveTextContent("运行中"));
}

function open(hash: string) {
  act(() => {
    window.location.hash = hash;
    window.dispatchEvent(new HashChangeEvent("hashchange"));
  });
}

// a conversation this browser keeps of the local backend, with its messages
const KEPT = [{ id: "c1", title: "Kept talk", lastMessage: "hello", timestamp: 1, messageCount: 2 }];
const KEPT_MESSAGES = [
  { id: "m1", role: "user", content: "hello", timestamp: 1 },
  { id: "m2", role: "assistant", content: "kept answer", timestamp: 2 },
];

interface Place {
  name: string;
  path: string;
  /** The answer's list field, and the rest of a real answer with an empty list. */
  field: string;
  rest: Record<string, JsonBodyType>;
  before?: () => void;
  hash: string;
  /** Where the list shows. */
  area: () => HTMLElement;
  /** The place once the read failed: the failure is there, and nothing that was kept is gone. */
  failed: (area: HTMLElement) => Promise<void>;
  /** The place once a real empty list was read. */
  readEmpty: (area: HTMLElement) => Promise<void>;
}

const PLACES: Place[] = [
  {
    name: "the status panel's skill count",
    path: "/api/skills",
    field: "skills",
    rest: {},
    hash: "#/status",
    area: () => screen.getByTestId("skills-card"),
    failed: async (area) => {
      expect(within(area).queryByText("总数")).toBeNull();
      expect(within(area).queryByText("0")).toBeNull();
    },
    readEmpty: async (area) => {
      expect(await within(area).findByText("总数")).toBeInTheDocument();
      expect(within(area).getAllByText("0")).toHaveLength(3);
    },
  },
  {
    name: "the chat's stored conversations",
    path: "/api/sessions",
    field: "sessions",
    rest: { ready: true },
    before: () => {
      localStorage.setItem("chat_conversations", JSON.stringify(KEPT));
      localStorage.setItem("chat_activeConvId", "c1");
      localStorage.setItem("chat_msgs_c1", JSON.stringify(KEPT_MESSAGES));
    },
    hash: "#/chat",
    area: () => screen.getByTestId("content"),
    failed: async (area) => {
      expect(within(area).getByText("Kept talk")).toBeInTheDocument();
      expect(within(area).getByText("kept answer")).toBeInTheDocument();
      expect(JSON.parse(localStorage.getItem("chat_conversations") ?? "[]")).toEqual(KEPT);
      expect(JSON.parse(localStorage.getItem("chat_msgs_c1") ?? "[]")).toEqual(KEPT_MESSAGES);
      expect(localStorage.getItem("chat_activeConvId")).toBe("c1");
    },
    // a ready backend without sessions empties the list and its caches
    readEmpty: async (area) => {
      await waitFor(() => expect(within(area).queryByText("Kept talk")).toBeNull());
      expect(JSON.parse(localStorage.getItem("chat_conversations") ?? "null")).toEqual([]);
      expect(localStorage.getItem("chat_msgs_c1")).toBeNull();
    },
  },
];

const WITHOUT_LIST: [string, JsonBodyType | undefined][] = [
  ["no list", undefined],
  ["the list null", null],
  ["an object for the list", { a: 1 }],
  ["a text for the list", "x"],
];

describe.each(PLACES)("$name", (place) => {
  it.each(WITHOUT_LIST)("answered with %s: says the read failed and loses nothing kept; Retry reads a real list", async (_shape, list) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    place.before?.();
    listPath = place.path;
    listAnswer = list === undefined ? place.rest : { ...place.rest, [place.field]: list };
    await startDesktop();
    open(place.hash);

    const alert = await within(await waitFor(place.area)).findByRole("alert");
    expect(alert).toHaveTextContent("加载失败");
    await place.failed(place.area());

    listAnswer = { ...place.rest, [place.field]: [] };
    fireEvent.click(within(alert).getByRole("button", { name: /重试/ }));
    await waitFor(() => expect(within(place.area()).queryByRole("alert")).toBeNull());
    await place.readEmpty(place.area());
  });
});
