import { afterEach, describe, expect, it, vi } from "vitest";
import { z } from "zod";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import { EVENT_WAIT } from "../test/eventWait";

describe("invoke in the browser build", () => {
  it("rejects at once, naming the command, without touching the network", async () => {
    const fetchSpy = vi.spyOn(window, "fetch");
    const xhrSpy = vi.spyOn(XMLHttpRequest.prototype, "open");
    const socketSpy = vi.spyOn(window, "WebSocket");
    const { invoke, listen } = await import("./ipc");
    await expect(invoke("get_platform_info", {})).rejects.toThrow(
      'invoke("get_platform_info"): commands are not available in web mode',
    );
    const unlisten = await listen("open_status", z.unknown(), () => {});
    expect(unlisten()).toBeUndefined();
    expect(fetchSpy).not.toHaveBeenCalled();
    expect(xhrSpy).not.toHaveBeenCalled();
    expect(socketSpy).not.toHaveBeenCalled();
  });
});

describe("invoke in the desktop shell", () => {
  let shell: FakeShell;

  async function desktopModules() {
    vi.resetModules();
    shell = installFakeShell((cmd, payload) => {
      if (cmd === "get_platform_info") return { os: "linux", arch: "x86_64" };
      if (cmd === "fail") throw new Error("磁盘已满");
      if (cmd === "stream") {
        shell.send(payload.onEvent, { n: 1 });
        shell.send(payload.onEvent, { n: 2 });
        return "streamed";
      }
      return null;
    }, { programCommandsOnly: false }); // made-up commands that test the transport
    const ipc = await import("./ipc");
    const core = await import("./shell/core");
    return { ipc, core };
  }

  afterEach(() => shell?.uninstall());

  it("posts {id, cmd, payload} and resolves or rejects with the shell's answer", async () => {
    const { ipc } = await desktopModules();
    await expect(ipc.invoke("get_platform_info", { verbose: true, skip: undefined })).resolves.toEqual({
      os: "linux",
      arch: "x86_64",
    });
    expect(shell.posted[0]).toEqual({ id: expect.any(Number), cmd: "get_platform_info", payload: { verbose: true } });
    // A command error reaches the caller as the plain error text.
    await expect(ipc.invoke("fail")).rejects.toBe("磁盘已满");
    expect(shell.posted[1].id).not.toBe(shell.posted[0].id);
  });

  it("serialises channels as references and delivers their messages in order", async () => {
    const { core } = await desktopModules();
    const received: unknown[] = [];
    const channel = new core.Channel<{ n: number }>((message) => received.push(message.n));
    await expect(core.invoke("stream", { onEvent: channel })).resolves.toBe("streamed");
    expect(shell.posted[0].payload).toEqual({ onEvent: `__CHANNEL__:${channel.id}` });
    expect(received).toEqual([1, 2]);
    channel.close();
    shell.send(`__CHANNEL__:${channel.id}`, { n: 3 });
    expect(received).toEqual([1, 2]);
  });

  it("dispatches shell events to local listeners until they unlisten", async () => {
    const { ipc } = await desktopModules();
    const seen: unknown[] = [];
    const unlisten = await ipc.listen("open_status", z.object({ view: z.string() }), (event) => seen.push(event));
    shell.emit("open_status", { view: "status" });
    shell.emit("other", 1);
    // a payload of another shape never reaches the handler
    shell.emit("open_status", { view: 7 });
    shell.emit("open_status", null);
    unlisten();
    shell.emit("open_status", { view: "again" });
    expect(seen).toEqual([{ event: "open_status", payload: { view: "status" } }]);
    expect(shell.posted).toHaveLength(0);
  });

  it("emits events and calls plug-in commands by their plugin:<name>|<cmd> names", async () => {
    await desktopModules();
    const events = await import("./shell/event");
    const app = await import("./shell/app");
    const dialog = await import("./shell/dialog");
    await events.emit("zelmorvin-refresh", { a: 1 });
    // the stand-in shell answers null: no version, which the page refuses
    await expect(app.getVersion()).rejects.toThrow(/plugin:app\|version/);
    await dialog.save({ title: "Export" });
    expect(shell.posted.map(({ cmd, payload }) => [cmd, payload])).toEqual([
      ["plugin:event|emit", { event: "zelmorvin-refresh", payload: { a: 1 } }],
      ["plugin:app|version", {}],
      ["plugin:dialog|save", { options: { title: "Export" } }],
    ]);
  });

  it("builds asset URLs and sends front-end log lines through append_frontend_log", async () => {
    const { core } = await desktopModules();
    expect(core.getAssetUrl("/home/u/图片 1.png")).toBe("asset://localhost/%2Fhome%2Fu%2F%E5%9B%BE%E7%89%87%201.png");
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { logger } = await import("./logger");
    logger.error("App", "to the log file");
    await vi.waitFor(() => expect(shell.posted.some((m) => m.cmd === "append_frontend_log")).toBe(true), EVENT_WAIT);
    const call = shell.posted.find((m) => m.cmd === "append_frontend_log")!;
    expect(call.payload.lines).toEqual([expect.stringContaining("[ERROR] [App] to the log file")]);
  });
});
