import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { setupServer } from "msw/node";
import { installFakeShell, type FakeShell } from "./test/fakeShell";
import { renderFreshApp, serveAppTests } from "./test/renderApp";

vi.mock("./app/viewRegistry", async (importOriginal) =>
  (await import("./test/eagerViewRegistry")).eagerViewRegistry(importOriginal),
);

const server = setupServer(
  http.get("http://127.0.0.1:18900/api/health", () => HttpResponse.error()),
  http.get("http://127.0.0.1:18900/api/config/*", () => HttpResponse.json({})),
  http.get("http://127.0.0.1:18900/api/plugins/list", () => HttpResponse.json({ plugins: [] })),
);
let shell: FakeShell;

serveAppTests(server);
afterEach(() => {
  shell.uninstall();
  window.location.hash = "";
});

/** The page at the editor's route, in the editor's own window (as the shell labels it) or in the main window. */
async function openAtEditorRoute(windowLabel = "org-editor-popup") {
  window.location.hash = "#/org-editor";
  shell = installFakeShell(
    (cmd) => {
      if (cmd === "list_workspaces") return [{ id: "w1", name: "Home", path: "/w1", isCurrent: true }];
      if (cmd === "get_current_workspace_id") return "w1";
      if (cmd === "get_platform_info") return { os: "linux", arch: "x86_64", homeDir: "/home/u", zelmorvinRootDir: "/home/u/.zv" };
      if (cmd === "is_first_run") return false;
      if (cmd === "is_backend_auto_starting") return false;
      return null;
    },
    { windowLabel },
  );
  await renderFreshApp();
}

async function openEditorWindow() {
  await openAtEditorRoute();
  await waitFor(() => expect(screen.getByTestId("content").getAttribute("data-view")).toBe("org_editor"));
}

const shownView = () => screen.getByTestId("content").getAttribute("data-view");
const steered = () =>
  shell.posted.filter((message) => message.cmd === "plugin:event|emit_to").map((message) => message.payload.payload);

describe("organisation editor window", () => {
  it("opens at the editor without the loading screen and leaves the first-run decision to the main window", async () => {
    await openEditorWindow();
    const sent = shell.posted.map((message) => message.cmd);
    expect(sent).not.toContain("is_first_run");
  });

  it("sends the views chosen in its sidebar to the main window and stays at the editor", async () => {
    await openEditorWindow();
    fireEvent.click(screen.getByRole("button", { name: "消息" }));
    await waitFor(() =>
      expect(shell.posted.find((message) => message.cmd === "plugin:event|emit_to")?.payload).toEqual({
        target: "main",
        event: "zelmorvin-navigate",
        payload: { type: "zelmorvin-navigate", hash: "#/im" },
      }),
    );
    expect(screen.getByTestId("content").getAttribute("data-view")).toBe("org_editor");
    expect(window.location.hash).toBe("#/org-editor");
  });

  it("sends a view without a route (Plug-ins) to the main window too", async () => {
    await openEditorWindow();
    fireEvent.click(screen.getByRole("button", { name: /能力/ }));
    fireEvent.click(screen.getByRole("button", { name: /插件/ }));
    await waitFor(() => expect(steered()).toEqual([{ type: "zelmorvin-navigate", hash: "", view: "plugins" }]));
    expect(shownView()).toBe("org_editor");
  });

  it("leaves the shell's broadcast events to the main window", async () => {
    await openEditorWindow();
    act(() => {
      shell.emit("open_status", null);
      shell.emit("quit_failed", { message: "still running" });
      shell.emit("app-launch-mode", "first-run");
    });
    expect(shownView()).toBe("org_editor");
    expect(screen.queryByText("still running")).toBeNull();
  });
});

describe("main window reloaded at the editor's route", () => {
  it("stays the main window: it makes the first-run decision and reads the backend's version", async () => {
    await openAtEditorRoute("main");
    await waitFor(() => expect(shownView()).toBe("status"));
    const sent = shell.posted.map((message) => message.cmd);
    expect(sent).toContain("is_first_run");
    await waitFor(() => expect(shell.posted.map((message) => message.cmd)).toContain("zelmorvin_version"));
  });

  it("takes a request for a view without a route from the editor's window", async () => {
    await openAtEditorRoute("main");
    await waitFor(() => expect(shownView()).toBe("status"));
    act(() => shell.emit("zelmorvin-navigate", { type: "zelmorvin-navigate", hash: "", view: "plugins" }));
    await waitFor(() => expect(shownView()).toBe("plugins"));
  });
});
