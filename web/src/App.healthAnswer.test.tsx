// @vitest-environment-options {"url": "http://127.0.0.1:18900/web/"}
// A backend whose health answer names a version that is not text, or is no object at all: in the
// desktop shell and in the browser build opened from the backend's own host, the window keeps
// its sidebar and views, and the odd version is simply not shown.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { screen, waitFor } from "@testing-library/react";
import { http, HttpResponse, ws } from "msw";
import { setupServer } from "msw/node";
import { installFakeShell, type FakeShell, SETTLED_DESKTOP_ANSWERS } from "./test/fakeShell";
import { RECOVERY_CARDS, renderFreshApp, serveAppTests } from "./test/renderApp";

vi.mock("./app/viewRegistry", async (importOriginal) =>
  (await import("./test/eagerViewRegistry")).eagerViewRegistry(importOriginal),
);

const LOCAL = "http://127.0.0.1:18900";
let health: () => Response = () => HttpResponse.json({ status: "ok", version: "1.27.5", pid: 42 });
let healthReads = 0;
const server = setupServer(
  http.get(`${LOCAL}/api/health`, () => {
    healthReads += 1;
    return health();
  }),
  http.get(`${LOCAL}/api/auth/check`, () => HttpResponse.json({ authenticated: true, password_user_set: true })),
  http.all("*", () => HttpResponse.json({})),
  ws.link("ws://127.0.0.1:18900/ws/events").addEventListener("connection", () => undefined),
);

let shell: FakeShell | null = null;

serveAppTests(server);
beforeEach(() => {
  healthReads = 0;
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  shell?.uninstall();
  shell = null;
  window.location.hash = "";
});

const MODES = [
  [
    "the desktop shell",
    async () => {
      shell = installFakeShell((cmd) => SETTLED_DESKTOP_ANSWERS[cmd] ?? null);
      await renderFreshApp();
    },
  ],
  ["the browser build on the backend's host", () => renderFreshApp()],
] as const;

const NOT_TEXT: [string, unknown][] = [
  ["an object", { x: 1 }],
  ["a number", 27],
  ["a list", ["1.27.5"]],
  ["a flag", false],
];

function expectWholeWindow() {
  expect(screen.getByTestId("sidebar")).toBeInTheDocument();
  expect(screen.getByTestId("content")).toBeInTheDocument();
  expect(document.querySelector(RECOVERY_CARDS)).toBeNull();
}

describe.each(MODES)("in %s", (_mode, start) => {
  it.each(NOT_TEXT)("a version that is %s is not shown and breaks nothing", async (_kind, version) => {
    health = () => HttpResponse.json({ status: "ok", version, pid: 42 });
    await start();
    await waitFor(() => expect(screen.getByTestId("service-chip")).toHaveTextContent("运行中"));
    await waitFor(() => expect(healthReads).toBeGreaterThanOrEqual(2));
    expect(await screen.findByText("Backend: -")).toBeInTheDocument();
    expectWholeWindow();
    const ignored = vi.mocked(console.warn).mock.calls.filter((call) => String(call[0]).includes('Ignored "version"'));
    expect(ignored).toHaveLength(1);
  });

  it("an answer that is no object is no answer, and the window stays whole", async () => {
    health = () => HttpResponse.json([{ status: "ok", version: "1.27.5" }]);
    await start();
    await waitFor(() => expect(healthReads).toBeGreaterThanOrEqual(1));
    await waitFor(() => expect(screen.getByTestId("sidebar")).toBeInTheDocument());
    expect(screen.queryByText("Backend v1.27.5")).toBeNull();
    expectWholeWindow();
  });
});
