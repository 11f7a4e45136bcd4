// The local backend listens on the current workspace's API port, and the desktop page reaches it
// there: the start-up probe, the status refresh, the heartbeat and the documentation frame all
// use the port the workspace's .env names, read as the program reads it.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, screen, waitFor } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { setupServer } from "msw/node";
import { installFakeShell, type FakeShell, SETTLED_DESKTOP_ANSWERS } from "./test/fakeShell";
import { renderFreshApp, serveAppTests } from "./test/renderApp";

vi.mock("./app/viewRegistry", async (importOriginal) =>
  (await import("./test/eagerViewRegistry")).eagerViewRegistry(importOriginal),
);

/** The port the backend of the scene answers on; every request is recorded by its port. */
let listening = 0;
const ports: string[] = [];
const server = setupServer(
  http.all("http://127.0.0.1*", ({ request }) => {
    const url = new URL(request.url);
    ports.push(url.port);
    if (url.port !== String(listening)) return HttpResponse.error();
    if (url.pathname === "/api/health") return HttpResponse.json({ status: "ok", version: "1.2.3", pid: 7 });
    return HttpResponse.json({});
  }),
);
let shell: FakeShell;

serveAppTests(server);
beforeEach(() => {
  ports.length = 0;
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  shell.uninstall();
  window.location.hash = "";
});

/** The desktop page of a workspace whose .env reads `env` (null: the file is missing). */
async function startDesktop(env: string | null) {
  shell = installFakeShell((cmd, payload) => {
    if (cmd === "workspace_read_file" && payload.relativePath === ".env") {
      if (env === null) throw new Error("read .env: No such file or directory (os error 2)");
      return env;
    }
    if (cmd === "zelmorvin_service_status") return { running: true, pid: 7, pidFile: "/r/run/w1.pid" };
    return SETTLED_DESKTOP_ANSWERS[cmd] ?? null;
  });
  await renderFreshApp();
}

describe("a workspace's API port", () => {
  it.each([
    { env: "API_PORT=18931\n", port: 18931, why: "the port it names" },
    { env: "# ports\r\n  API_PORT=+18932 \r\nAPI_PORT=18933\n", port: 18932, why: "its first API_PORT line, as the program reads it" },
    { env: "API_PORT=018934\n", port: 18934, why: "the port written with a leading zero" },
    { env: "OTHER=1\n", port: 18900, why: "the default without an API_PORT line" },
    { env: null, port: 18900, why: "the default without a .env" },
    { env: "API_PORT=abc\n", port: 18900, why: "the default for a value that is no number" },
    { env: "API_PORT=70000\n", port: 18900, why: "the default for a value that is no port" },
  ])("$env: the page reaches $why", async ({ env, port }) => {
    listening = port;
    await startDesktop(env);
    await waitFor(() => expect(screen.getByTestId("service-chip")).toHaveTextContent("运行中"));

    await act(() => {
      window.location.hash = "#/docs";
      window.dispatchEvent(new HashChangeEvent("hashchange"));
    });
    const frame = await waitFor(() => {
      const found = document.querySelector<HTMLIFrameElement>("iframe.docs-frame");
      expect(found).not.toBeNull();
      return found!;
    });
    // the address itself, or through the shell's frame document
    const src = new URL(frame.getAttribute("src")!, "app://localhost/");
    const framed = src.pathname === "/__shell/frame" ? src.searchParams.get("src") : src.href;
    expect(framed).toBe(`http://127.0.0.1:${port}/user-docs/`);

    expect(ports.length).toBeGreaterThan(0);
    expect(new Set(ports)).toEqual(new Set([String(port)]));
  });
});
