import { afterEach, describe, expect, it, vi } from "vitest";
import { onNavigateRequest, openPopupWindow, steerMainWindow } from "./popup";

function frameWindow(): Window {
  const frame = document.createElement("iframe");
  document.body.appendChild(frame);
  return frame.contentWindow!;
}

const navigateMessage = (hash: string) => ({ type: "zelmorvin-navigate", hash });

afterEach(() => {
  document.body.innerHTML = "";
});

describe("navigate requests in the browser build", () => {
  it("are taken from this page and from the popup it opened, on its own origin only", async () => {
    const popup = frameWindow();
    const stranger = frameWindow();
    vi.spyOn(window, "open").mockReturnValue(popup);
    await openPopupWindow("http://localhost:3000/#/org-editor", "org-editor-popup");
    const hashes: string[] = [];
    const stop = onNavigateRequest(({ hash }) => hashes.push(hash));
    const post = (hash: string, init: MessageEventInit) =>
      window.dispatchEvent(new MessageEvent("message", { data: navigateMessage(hash), ...init }));

    post("#/im", { origin: window.location.origin, source: popup });
    post("#/memory", { origin: window.location.origin, source: window });
    post("#/skills", { origin: window.location.origin, source: stranger });
    post("#/mcp", { origin: "http://evil.test", source: popup });
    post("#/status", { origin: window.location.origin, source: null });
    window.dispatchEvent(
      new MessageEvent("message", { data: { type: "other", hash: "#/chat" }, origin: window.location.origin, source: window }),
    );
    stop();
    post("#/scheduler", { origin: window.location.origin, source: window });
    expect(hashes).toEqual(["#/im", "#/memory"]);
  });

  it("is not sent from a page that is not the organisation editor's popup", async () => {
    expect(await steerMainWindow("#/im")).toBe(false);
  });

  it("is sent by the organisation editor's popup to the window that opened it, for our origin only", async () => {
    const main = frameWindow();
    const posted = vi.spyOn(main, "postMessage").mockImplementation(() => undefined);
    vi.spyOn(main, "focus").mockImplementation(() => undefined);
    Object.defineProperty(window, "opener", { value: main, configurable: true });
    window.name = "org-editor-popup";
    try {
      vi.resetModules();
      const fresh = await import("./popup");
      expect(fresh.IN_ORG_EDITOR_POPUP).toBe(true);
      expect(await fresh.steerMainWindow("#/im")).toBe(true);
      expect(posted).toHaveBeenCalledWith(navigateMessage("#/im"), window.location.origin);
    } finally {
      window.name = "";
      Object.defineProperty(window, "opener", { value: null, configurable: true });
    }
  });
});
