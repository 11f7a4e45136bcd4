import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { http, HttpResponse } from "msw";
import { setupServer } from "msw/node";
import { detectMobileBrowser } from "./mode";
import { joinPath } from "./paths";
import { isOpenableUrl } from "./system";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import { EVENT_WAIT } from "../test/eventWait";

describe("joinPath", () => {
  it.each([
    ["", "a.txt", "a.txt"],
    ["/home/u/", "a.txt", "/home/u/a.txt"],
    ["/home/u", "/a.txt", "/home/u/a.txt"],
    ["C:\\Users\\u\\", "\\a.txt", "C:\\Users\\u\\a.txt"],
    ["/data//", "//x/y", "/data/x/y"],
  ])("%j + %j = %j", (dir, name, expected) => {
    expect(joinPath(dir, name)).toBe(expected);
  });
});

describe("external addresses", () => {
  it.each([
    ["https://example.com/a", true],
    ["http://127.0.0.1:18900", true],
    ["mailto:team@example.com", true],
    ["file:///etc/passwd", false],
    ["javascript:alert(1)", false],
    ["zelmorvin://x", false],
    ["not a url", false],
  ])("%s openable: %s", (url, expected) => {
    expect(isOpenableUrl(url)).toBe(expected);
  });

  it("never hands other schemes to the browser either", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    const { openExternalUrl } = await import("./system");
    await expect(openExternalUrl("file:///etc/passwd")).rejects.toThrow(/only http, https and mailto/);
    await openExternalUrl("https://example.com/");
    expect(open).toHaveBeenCalledTimes(1);
    expect(open).toHaveBeenCalledWith("https://example.com/", "_blank", "noopener,noreferrer");
  });
});

describe("link clicks", () => {
  it("open outside addresses externally, leave the page's own links alone and drop other schemes", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    const { installExternalLinkHandler } = await import("./externalLinks");
    const uninstall = installExternalLinkHandler();
    document.body.innerHTML = `
      <a id="out" href="https://example.com/docs"><span id="inner">docs</span></a>
      <a id="own" href="/web/#/status">status</a>
      <a id="file" href="file:///etc/passwd">file</a>`;
    const click = (id: string) => {
      const event = new MouseEvent("click", { bubbles: true, cancelable: true });
      document.getElementById(id)!.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(click("inner")).toBe(true);
    await vi.waitFor(() => expect(open).toHaveBeenCalledWith("https://example.com/docs", "_blank", "noopener,noreferrer"), EVENT_WAIT);
    expect(click("file")).toBe(true);
    let ownPrevented = false;
    document.addEventListener("click", (event) => {
      ownPrevented = event.defaultPrevented;
      event.preventDefault(); // jsdom would otherwise try to navigate
    });
    click("own");
    expect(ownPrevented).toBe(false);
    expect(open).toHaveBeenCalledTimes(1);
    uninstall();
    document.body.innerHTML = "";
  });
});

describe("mobile browser detection", () => {
  it.each([
    ["Mozilla/5.0 (Linux; Android 14) Mobile", 0, true],
    ["Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)", 5, true],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)", 5, true],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)", 0, false],
    ["Mozilla/5.0 (X11; Linux x86_64)", 0, false],
  ])("%s with %d touch points: %s", (ua, touch, expected) => {
    expect(detectMobileBrowser(ua, touch)).toBe(expected);
  });
});

describe("apiFetch in the browser build", () => {
  const server = setupServer(
    http.get("http://localhost:3000/api/ok", () => HttpResponse.json({ fine: true })),
    http.get("http://localhost:3000/api/broken", () => new HttpResponse("x".repeat(300), { status: 500 })),
    http.get("http://localhost:3000/api/empty", () => new HttpResponse(null, { status: 503, statusText: "Busy" })),
  );
  beforeEach(() => server.listen({ onUnhandledRequest: "error" }));
  afterEach(() => server.close());

  it("returns 2xx answers and raises others as HTTP {status}: {text}", async () => {
    const { apiFetch, getApiBase } = await import("./api");
    expect(getApiBase()).toBe("http://localhost:3000");
    await expect((await apiFetch("/api/ok")).json()).resolves.toEqual({ fine: true });
    await expect(apiFetch("/api/broken")).rejects.toThrow(`HTTP 500: ${"x".repeat(200)}`);
    await expect(apiFetch("/api/broken")).rejects.not.toThrow("x".repeat(201));
    await expect(apiFetch("/api/empty")).rejects.toThrow("HTTP 503: Busy");
  });
});

describe("popup windows in the desktop shell", () => {
  let shell: FakeShell;
  afterEach(() => shell.uninstall());

  it("focuses an open window of that label instead of creating a second one", async () => {
    vi.resetModules();
    const open = new Set<string>(["main"]);
    shell = installFakeShell((cmd, payload) => {
      if (cmd === "plugin:window|get_all_windows") return [...open];
      if (cmd === "plugin:webview|create_webview_window") {
        open.add((payload.options as { label: string }).label);
      }
      return null;
    });
    const { openPopupWindow } = await import("./popup");
    await openPopupWindow("index.html#/org-editor", "org-editor-popup", { width: 1400, height: 900 });
    await openPopupWindow("index.html#/org-editor", "org-editor-popup");
    const calls = shell.posted.map((m) => m.cmd);
    expect(calls).toEqual([
      "plugin:window|get_all_windows",
      "plugin:webview|create_webview_window",
      "plugin:window|get_all_windows",
      "plugin:window|set_focus",
    ]);
    expect(shell.posted[1].payload).toEqual({
      options: {
        label: "org-editor-popup",
        url: "index.html#/org-editor",
        title: "org-editor-popup",
        width: 1400,
        height: 900,
        center: true,
        decorations: true,
        resizable: true,
      },
    });
    expect(shell.posted[3].payload).toEqual({ label: "org-editor-popup" });
  });
});
