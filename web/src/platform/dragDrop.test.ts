// Files dropped on the window: the drag events' payloads are read where they enter, so a payload
// of another shape (a number, an object, null, a list, a long string) reaches no handler, and a
// drop hands on only a list of paths.
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../test/fakeShell";

let shell: FakeShell;
afterEach(() => shell.uninstall());

async function subscribed() {
  vi.resetModules();
  // the web view's own drag event, as the desktop shell sends it
  shell = installFakeShell(() => null);
  const { onDragDrop } = await import("./dragDrop");
  const seen = { enter: 0, leave: 0, drops: [] as unknown[] };
  await onDragDrop({
    onEnter: () => (seen.enter += 1),
    onLeave: () => (seen.leave += 1),
    onDrop: (paths) => seen.drops.push(paths),
  });
  return seen;
}

const HOSTILE: [string, unknown][] = [
  ["a number", 42],
  ["an object of other fields", { type: 7, paths: "not a list" }],
  ["null", null],
  ["a list", ["drop", "/a"]],
  ["a long string", "x".repeat(1_000_000)],
  ["a drop whose paths hold other things", { type: "drop", paths: ["/a", 5, { p: 1 }] }],
];

describe("drag events", () => {
  it.each(HOSTILE)("with %s reach no handler", async (_kind, payload) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const seen = await subscribed();
    shell.emit("zv://webview-drag-drop", payload);
    expect(seen).toEqual({ enter: 0, leave: 0, drops: [] });
  });

  it("hand on what they say: enter, leave, and a drop's paths", async () => {
    const seen = await subscribed();
    shell.emit("zv://webview-drag-drop", { type: "enter", position: { x: 1, y: 2 } });
    shell.emit("zv://webview-drag-drop", { type: "cancel" });
    shell.emit("zv://webview-drag-drop", { type: "drop", paths: ["/home/u/a.png"] });
    shell.emit("zv://webview-drag-drop", { type: "drop" });
    expect(seen).toEqual({ enter: 1, leave: 1, drops: [["/home/u/a.png"], []] });
  });
});
