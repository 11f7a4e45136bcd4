// After a data root changed that the page could not read, the block on the old root's paths lasts
// until the page has read the root the program holds, whichever root that is: a new one, or the one
// the page held all along that the program came back to (a move back, the default path chosen
// again). An answer asked before the change never lifts it: it speaks for the root held then.
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, renderHook } from "@testing-library/react";
import { installFakeShell, SETTLED_DESKTOP_ANSWERS, type FakeShell } from "../test/fakeShell";
import { EVENT_WAIT } from "../test/eventWait";

const OLD_ROOT = "/home/u/.zv";
const NEW_ROOT = "/data/moved";

let shell: FakeShell;
let rootUnread: () => boolean;
afterEach(() => shell.uninstall());

interface Program {
  /** The root the program holds; null while the page cannot read it. */
  root: string | null;
  /** Holds the next platform read until called with the root it answers. */
  held?: (answer: () => void) => void;
}

/** The workspaces hook of a desktop page (its modules loaded afresh, in the shell) whose program answers as `program` says. */
async function mount(program: Program) {
  vi.resetModules();
  shell = installFakeShell(async (cmd) => {
    if (cmd !== "get_platform_info") return SETTLED_DESKTOP_ANSWERS[cmd] ?? null;
    const root = program.root;
    if (program.held) {
      const hold = program.held;
      program.held = undefined;
      await new Promise<void>((answer) => hold(answer));
    }
    if (root === null) throw "state.json 无法读取";
    return { ...(SETTLED_DESKTOP_ANSWERS.get_platform_info as object), zelmorvinRootDir: root };
  });
  const { initI18n } = await import("../i18n");
  initI18n("zh");
  ({ rootUnread } = await import("../platform"));
  const { useWorkspaces } = await import("./useWorkspaces");
  return renderHook(() => useWorkspaces()).result;
}

/** The page reads OLD_ROOT, then the program moves to a root the page cannot read. */
async function movedUnread(program: Program) {
  const hook = await mount(program);
  await act(() => hook.current.refreshAll());
  program.root = null;
  await act(async () => expect(await hook.current.rootMoved()).toBe(false));
  expect(rootUnread()).toBe(true);
  return hook;
}

describe("the block on a data root the page could not read", () => {
  type Hook = Awaited<ReturnType<typeof movedUnread>>;
  const READS: [string, (hook: Hook) => Promise<unknown>][] = [
    ["a read (the top bar's Refresh)", (hook) => hook.current.refreshAll()],
    ["the read after another change of the root", (hook) => hook.current.rootMoved()],
  ];
  it.each(READS.flatMap(([way, read]) => [["the new root", NEW_ROOT], ["the root the page held, come back to", OLD_ROOT]].map(([name, found]) => [way, name, found, read] as const)))(
    "is lifted by %s that finds %s",
    async (_way, _name, found, read) => {
      const program: Program = { root: OLD_ROOT };
      const hook = await movedUnread(program);
      program.root = found;
      await act(() => read(hook));
      expect(rootUnread()).toBe(false);
      expect(hook.current.platformInfo?.zelmorvinRootDir).toBe(found);
    },
  );

  it("stays while the read keeps failing", async () => {
    const program: Program = { root: OLD_ROOT };
    const hook = await movedUnread(program);
    await act(() => hook.current.refreshAll().catch(() => undefined));
    expect(rootUnread()).toBe(true);
    await act(async () => expect(await hook.current.rootMoved()).toBe(false));
    expect(rootUnread()).toBe(true);
  });

  it.each<[string, string | null, boolean]>([
    ["the root the page held", OLD_ROOT, false],
    ["the root the page held, with a trailing separator", `${OLD_ROOT}/`, false],
    ["the root the page held, with a doubled separator", "/home/u//.zv", false],
    ["another root", NEW_ROOT, true],
    ["a root whose name begins the same", `${OLD_ROOT}2`, true],
    ["nothing", null, true],
  ])("after a change the page cannot read, with the program now at %s (%s), is on: %s", async (_name, nowAt, blocked) => {
    const program: Program = { root: OLD_ROOT };
    const hook = await movedUnread(program);
    await act(async () => expect(await hook.current.rootMoved(undefined, nowAt)).toBe(!blocked));
    expect(rootUnread()).toBe(blocked);
  });

  it("is not put back by a read that fails after a Refresh asked since the change has read the new root", async () => {
    const program: Program = { root: OLD_ROOT };
    const hook = await mount(program);
    await act(() => hook.current.refreshAll());
    // the program moves; the read after the move is slow and fails, a Refresh meanwhile reads the new root
    program.root = null;
    let answerLate!: () => void;
    program.held = (answer) => (answerLate = answer);
    let moved!: Promise<boolean>;
    act(() => void (moved = hook.current.rootMoved()));
    await vi.waitFor(() => expect(answerLate).toBeDefined());
    program.root = NEW_ROOT;
    await act(() => hook.current.refreshAll());
    await act(async () => {
      answerLate();
      expect(await moved).toBe(true);
    });
    expect(rootUnread()).toBe(false);
    expect(hook.current.platformInfo?.zelmorvinRootDir).toBe(NEW_ROOT);
  });

  it("is not lifted by an answer asked before the change, which still names the old root", async () => {
    const program: Program = { root: OLD_ROOT };
    const hook = await mount(program);
    await act(() => hook.current.refreshAll());
    let answerLate!: () => void;
    program.held = (answer) => (answerLate = answer);
    let late!: Promise<void>;
    act(() => void (late = hook.current.refreshAll()));
    await vi.waitFor(() => expect(answerLate).toBeDefined(), EVENT_WAIT);
    // the program moves while that read is out, and the page cannot read where to
    program.root = null;
    await act(async () => expect(await hook.current.rootMoved()).toBe(false));
    await act(async () => {
      answerLate();
      await late;
    });
    expect(rootUnread()).toBe(true);
  });
});
