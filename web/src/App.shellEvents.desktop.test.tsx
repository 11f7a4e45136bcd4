// The shell's events are read where they enter, like command answers: whatever payload an event
// carries (a number, an object, null, a list, a huge string), the window stays up; a refused quit
// whose message is not readable text says so in the default words.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, screen, waitFor } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { setupServer } from "msw/node";
import { toast } from "sonner";
import { installFakeShell, type FakeShell, SETTLED_DESKTOP_ANSWERS } from "./test/fakeShell";
import { renderFreshApp, serveAppTests } from "./test/renderApp";

const server = setupServer(http.all("*", () => HttpResponse.json({})));
let shell: FakeShell;

serveAppTests(server);
beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  shell.uninstall();
  toast.dismiss();
  window.location.hash = "";
});

const HUGE = "x".repeat(4_000_000);
const HOSTILE: [string, unknown][] = [
  ["a number", 42],
  ["an object", { message: { text: "nested" }, type: 7, paths: "not a list" }],
  ["null", null],
  ["a list", [1, "two", null]],
  ["a huge string", HUGE],
];
const EVENTS = [
  "app-launch-mode",
  "open_status",
  "quit_failed",
  "zelmorvin-navigate",
  "pip_install_event",
  "zv://webview-drag-drop",
  "zv://drag-drop",
];

const QUIT_DEFAULT = "退出失败：后台服务仍在运行。请先停止服务。";

async function startDesktop() {
  shell = installFakeShell((cmd) => SETTLED_DESKTOP_ANSWERS[cmd] ?? null);
  await renderFreshApp();
  await screen.findByTestId("sidebar");
}

/** The window is whole: its shell and content show and no recovery card took their place. */
function expectWindowUp() {
  expect(screen.getByTestId("sidebar")).toBeInTheDocument();
  expect(screen.getByTestId("content")).toBeInTheDocument();
  expect(screen.queryByText("Something went wrong")).toBeNull();
}

const cases = EVENTS.flatMap((event) => HOSTILE.map(([kind, payload]) => ({ event, kind, payload })));

describe("a shell event with a payload of another shape", () => {
  it.each(cases)("$event with $kind: the window stays up", async ({ event, payload }) => {
    await startDesktop();
    act(() => shell.emit(event, payload));
    await act(async () => {});
    expectWindowUp();
  });
});

describe("a refused quit", () => {
  it.each([
    ["a number", { message: 5 }],
    ["an object", { message: { text: "still running" } }],
    ["null", { message: null }],
    ["a list", { message: ["still", "running"] }],
    ["a huge string", { message: HUGE }],
    ["blank text", { message: "  " }],
    ["no payload at all", null],
  ])("with a message that is %s shows the default words and keeps the window", async (_kind, payload) => {
    await startDesktop();
    act(() => shell.emit("quit_failed", payload));
    expect(await screen.findByText(QUIT_DEFAULT)).toBeInTheDocument();
    expectWindowUp();
  });

  it("with a message in words shows those words", async () => {
    await startDesktop();
    act(() => shell.emit("quit_failed", { message: "服务仍在运行" }));
    expect(await screen.findByText("服务仍在运行")).toBeInTheDocument();
    await waitFor(() => expect(window.location.hash).toContain("status"));
  });
});
