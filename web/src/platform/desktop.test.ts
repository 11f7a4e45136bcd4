import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../test/fakeShell";

describe("desktop functions", () => {
  let shell: FakeShell;
  afterEach(() => shell.uninstall());

  async function desktop(handler: Parameters<typeof installFakeShell>[0]) {
    vi.resetModules();
    shell = installFakeShell(handler);
    return import("./index");
  }

  it("maps the web view's drag-and-drop event to the four handlers", async () => {
    const platform = await desktop(() => null);
    const calls: unknown[] = [];
    const stop = await platform.onDragDrop({
      onEnter: () => calls.push("enter"),
      onOver: () => calls.push("over"),
      onLeave: () => calls.push("leave"),
      onDrop: (paths) => calls.push(paths),
    });
    for (const payload of [
      { type: "enter" },
      { type: "over", position: { x: 1, y: 2 } },
      { type: "cancel" },
      { type: "drop", paths: ["/tmp/a.png"] },
      { type: "drop" },
    ]) {
      shell.emit("zv://webview-drag-drop", payload);
    }
    stop();
    shell.emit("zv://webview-drag-drop", { type: "enter" });
    expect(calls).toEqual(["enter", "over", "leave", ["/tmp/a.png"], []]);
  });

  it("parses the plain relay's answer and passes its defaults", async () => {
    const platform = await desktop((cmd) =>
      cmd === "http_proxy_request" ? JSON.stringify({ status: 201, body: "created" }) : null,
    );
    await expect(platform.proxyFetch("https://api.example.com/x")).resolves.toEqual({ status: 201, body: "created" });
    expect(shell.posted[0].payload).toEqual({
      url: "https://api.example.com/x",
      method: "GET",
      headers: null,
      body: null,
      timeoutSecs: 30,
    });
  });

  it("offers an update with progress over a channel, and null when the check fails", async () => {
    let failCheck = false;
    const platform = await desktop((cmd, payload, fake) => {
      if (cmd === "plugin:updater|check") {
        if (failCheck) throw new Error("offline");
        return { version: "2.0.0", currentVersion: "1.0.0" };
      }
      if (cmd === "plugin:updater|download_and_install") {
        fake.send(payload.onEvent, { event: "Started", data: { contentLength: 10 } });
        fake.send(payload.onEvent, { event: "Progress", data: { chunkLength: 10 } });
        fake.send(payload.onEvent, { event: "Finished" });
      }
      return null;
    });
    const update = await platform.checkForUpdate();
    expect(update?.version).toBe("2.0.0");
    const events: string[] = [];
    await update!.downloadAndInstall((event) => events.push(event.event));
    expect(events).toEqual(["Started", "Progress", "Finished"]);
    failCheck = true;
    await expect(platform.checkForUpdate()).resolves.toBeNull();
  });

  it("returns a dialog's chosen path whether it is a string or an object", async () => {
    const answers: unknown[] = [{ path: "/home/u/a.json" }, "/home/u/b", null];
    const platform = await desktop(() => answers.shift());
    await expect(platform.openFileDialog({ title: "Import" })).resolves.toBe("/home/u/a.json");
    await expect(platform.openFileDialog({ directory: true })).resolves.toBe("/home/u/b");
    await expect(platform.saveFileDialog({ defaultPath: "org.json" })).resolves.toBeNull();
    expect(shell.posted[0].payload).toEqual({ options: { title: "Import", multiple: false } });
  });
});
