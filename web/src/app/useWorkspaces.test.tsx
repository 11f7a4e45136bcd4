// What the program's start settled before the page was there (a data-root move an earlier run was
// killed in) comes with the first read of the platform information, and is told in the window once:
// as a notice when it was done, as an error when it could not be. A notice of another shape is not
// told and never fails the read. A workspace command the program refuses is told in its words, never
// as a trace or a printed value.
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, render, renderHook, screen } from "@testing-library/react";
import { toast } from "sonner";
import { installFakeShell, SETTLED_DESKTOP_ANSWERS, type FakeShell } from "../test/fakeShell";

const SETTLED = "已处理上次未完成的数据目录迁移 (已删除: /home/u/.zv/venv, /home/u/.zv/bin, /home/u/.zv/cli.json)";
const UNSETTLED = "上次未完成的数据目录迁移未能处理: Permission denied (os error 13)";

let shell: FakeShell;

afterEach(() => {
  shell.uninstall();
  toast.dismiss();
});

/** The workspaces hook of a page (its modules loaded afresh, its toasts shown) whose program answers with `answer`. */
async function mount(answer: Parameters<typeof installFakeShell>[0]) {
  vi.resetModules();
  shell = installFakeShell(answer);
  const { initI18n } = await import("../i18n");
  initI18n("zh");
  const { PageToaster } = await import("../platform/toast");
  const { useWorkspaces } = await import("./useWorkspaces");
  render(<PageToaster />);
  return renderHook(() => useWorkspaces()).result;
}

/** The workspaces hook of a page whose program's first platform answer carries `notice`, and later ones none. */
function mountWith(notice: unknown) {
  let told = false;
  return mount((cmd) => {
    const answer = SETTLED_DESKTOP_ANSWERS[cmd] ?? null;
    if (cmd !== "get_platform_info" || told) return answer;
    told = true;
    return { ...(answer as Record<string, unknown>), startNotice: notice };
  });
}

describe("the start's settling of a killed move", () => {
  it.each([
    ["done", { text: SETTLED, failed: false }, SETTLED, "info"],
    ["not done", { text: UNSETTLED, failed: true }, UNSETTLED, "error"],
  ])("%s is told once in the window", async (_shape, notice, text, kind) => {
    const hook = await mountWith(notice);
    await act(() => hook.current.refreshAll());
    const shown = await screen.findByText(text);
    expect(shown.closest("[data-sonner-toast]")).toHaveAttribute("data-type", kind);
    await act(() => hook.current.refreshAll());
    expect(screen.getAllByText(text)).toHaveLength(1);
    expect(hook.current.platformInfo).toEqual(SETTLED_DESKTOP_ANSWERS.get_platform_info);
  });

  // a settling that takes long runs beside the page: its first read says it runs, and the end comes
  // as an event, told once in its place, whether it was done or not
  it.each([
    ["done", { text: SETTLED, failed: false }, "info"],
    ["not done", { text: UNSETTLED, failed: true }, "error"],
  ])("a settling still running is shown until its end, %s, comes", async (_shape, end, kind) => {
    const running = "正在处理上次未完成的数据目录迁移，请勿关闭程序；处理完成后会告知数据所在的位置";
    const hook = await mountWith({ text: running, failed: false, running: true });
    await act(() => hook.current.refreshAll());
    const shown = await screen.findByText(running);
    expect(shown.closest("[data-sonner-toast]")).toHaveAttribute("data-type", "loading");
    expect(hook.current.platformInfo).toEqual(SETTLED_DESKTOP_ANSWERS.get_platform_info);

    act(() => shell.emit("start-notice", end));
    const ended = await screen.findByText(end.text);
    expect(ended.closest("[data-sonner-toast]")).toHaveAttribute("data-type", kind);
    await vi.waitFor(() => expect(screen.queryByText(running)).toBeNull());
    await act(() => hook.current.refreshAll());
    expect(screen.getAllByText(end.text)).toHaveLength(1);
  });

  it.each([
    ["a number", 42],
    ["text alone", SETTLED],
    ["an object without its text", { failed: false }],
    ["blank text", { text: "  ", failed: false }],
  ])("a notice that is %s is not told, and the read stands", async (_shape, notice) => {
    const hook = await mountWith(notice);
    await act(() => hook.current.refreshAll());
    expect(hook.current.platformInfo).toEqual(SETTLED_DESKTOP_ANSWERS.get_platform_info);
    expect(document.querySelector("[data-sonner-toast]")).toBeNull();
  });
});

describe("a refused workspace command", () => {
  const TRACE = 'Traceback (most recent call last):\n  File "/srv/ws.py", line 9, in create\nKeyError: \'id\'';
  type Hook = Awaited<ReturnType<typeof mount>>;
  const ACTIONS: [string, string, (hook: Hook) => Promise<unknown>, string][] = [
    ["a quick creation", "create_workspace", (hook) => hook.current.quickCreateWorkspace("测试", false), "未能创建工作区「测试」"],
    ["a switch", "set_current_workspace", (hook) => hook.current.switchWorkspace("w2", false), "未能切换到工作区 w2"],
  ];
  const REASONS: [string, string, string][] = [
    ["its words", "工作区已存在", "工作区已存在"],
    ["a Python dict after a prefix", "Error code: 409 - {'detail': {'message': 'name taken'}}", "name taken"],
    ["a trace", TRACE, "服务返回了错误，请稍后重试。"],
  ];

  it.each(ACTIONS.flatMap(([action, command, run, told]) => REASONS.map(([reason, thrown, words]) => [action, reason, command, run, told, thrown, words] as const)))(
    "%s refused with %s is told in words only",
    async (_action, _reason, command, run, told, thrown, words) => {
      const hook = await mount((cmd) => {
        if (cmd === command) throw thrown;
        return SETTLED_DESKTOP_ANSWERS[cmd] ?? null;
      });
      await act(() => hook.current.refreshAll());
      await act(async () => expect(await run(hook)).toBe(false));
      expect(await screen.findByText(told)).toBeInTheDocument();
      expect(await screen.findByText(words)).toBeInTheDocument();
      expect(document.body.textContent).not.toMatch(/Traceback|KeyError|\{|'detail'/);
    },
  );
});
