import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { fireEvent, screen, waitFor } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { setupServer } from "msw/node";
import { installFakeShell, type FakeShell } from "./test/fakeShell";
import { renderFreshApp } from "./test/renderApp";

vi.mock("./app/viewRegistry", async (importOriginal) =>
  (await import("./test/eagerViewRegistry")).eagerViewRegistry(importOriginal),
);

const server = setupServer(
  http.get("http://127.0.0.1:18900/api/health", () => HttpResponse.error()),
  http.get("http://127.0.0.1:18900/api/config/*", () => HttpResponse.json({})),
);
let shell: FakeShell;

beforeAll(() => import("./App"), 60_000);
beforeAll(() => server.listen({ onUnhandledRequest: "error" }));
afterAll(() => server.close());
afterEach(() => {
  shell.uninstall();
  history.replaceState(null, "", "/");
});

/** The page as the organisation editor's own window loads it. */
async function openEditorWindow() {
    history.replaceState(null, "", "/?window=org-editor-popup#/org-editor");
    shell = installFakeShell((cmd) => {
      if (cmd === "list_workspaces") return [{ id: "w1", name: "Home", path: "/w1", isCurrent: true }];
      if (cmd === "get_current_workspace_id") return "w1";
      if (cmd === "get_platform_info") return { os: "linux", arch: "x86_64", homeDir: "/home/u", zelmorvinRootDir: "/home/u/.zv" };
      return null;
    });
    await renderFreshApp();
    await waitFor(() => expect(screen.getByTestId("content").getAttribute("data-view")).toBe("org_editor"));
}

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
});
