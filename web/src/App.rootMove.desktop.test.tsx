// After the data root moved, the page uses the new root: every path it held from the old one (the
// virtual environment, the root, the workspaces' folders) is read again, so what the page asks of
// the program afterwards (the restart after the move, installing a channel's dependencies, a start,
// the backend and skills checks) names the new root and never the old one. The move is made from
// the configuration's advanced step and from the onboarding's custom-root panel.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { installFakeShell, QUIET_DESKTOP_ANSWERS, type FakeShell } from "./test/fakeShell";
import { handAnswered } from "./test/handAnswered";
import { endFreshApp, renderFreshApp, showRoute } from "./test/renderApp";
import { answerWorkspaceCommand, NOT_A_WORKSPACE_COMMAND, type Workspaces } from "./test/workspaceCommands";

vi.mock("./app/viewRegistry", async (importOriginal) =>
  (await import("./test/eagerViewRegistry")).eagerViewRegistry(importOriginal),
);

const OLD_ROOT = "/home/u/.zv";
const NEW_ROOT = "/data/moved1";
/** The one message of a move into a place the page cannot read. */
const UNREAD_MOVE = `数据已迁移到 ${NEW_ROOT}，但无法读取该位置，服务未重启`;
let root = OLD_ROOT;
let firstRun = false;
let shell: FakeShell;
const workspaces: Workspaces = { current: "w1", list: [] };

function command(cmd: string, payload: Record<string, unknown>): unknown {
  if (cmd === "get_platform_info") return { os: "linux", arch: "x86_64", homeDir: "/home/u", zelmorvinRootDir: root };
  if (cmd === "list_workspaces") return workspaces.list.map(({ id, name }) => ({ id, name, path: `${root}/workspaces/${id}`, isCurrent: id === workspaces.current }));
  const answer = answerWorkspaceCommand(workspaces, cmd, payload);
  if (answer !== NOT_A_WORKSPACE_COMMAND) return answer;
  switch (cmd) {
    case "is_first_run":
      return firstRun;
    case "get_root_dir_info":
      return { defaultRoot: OLD_ROOT, currentRoot: root, customRoot: root === OLD_ROOT ? null : root };
    case "preflight_migrate_root":
      return { sourcePath: root, sourceSizeMb: 1, targetPath: payload.targetPath, targetFreeMb: 4096, entries: [], canMigrate: true, reason: "可以迁移" };
    case "set_custom_root_dir":
      // no path: back to the default root
      root = payload.path === null ? OLD_ROOT : String(payload.path);
      return { defaultRoot: OLD_ROOT, currentRoot: root, customRoot: root, removed: [], kept: [] };
    case "check_backend_availability":
      return { bundled: false, venvReady: true, venvPath: payload.venvDir, bundledPath: null };
    case "check_environment":
      return { conflicts: [], zelmorvinRoot: root };
    case "workspace_read_file":
      throw "read failed: No such file or directory (os error 2)";
    case "zelmorvin_service_start":
      return { running: true, pid: 9, pidFile: `${root}/run/w1.pid` };
    case "zelmorvin_list_skills":
      return JSON.stringify({ skills: [] });
    case "get_cli_status":
      return { registeredCommands: ["zv"], inPath: true, binDir: `${root}/bin` };
    default:
      return QUIET_DESKTOP_ANSWERS[cmd] ?? null;
  }
}

beforeAll(() => import("./App"));
beforeEach(() => {
  root = OLD_ROOT;
  firstRun = false;
  workspaces.current = "w1";
  workspaces.list = [{ id: "w1", name: "One" }];
  // no backend answers: the page works from the program's commands
  handAnswered(() => undefined);
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => endFreshApp(shell));

const content = () => within(screen.getByTestId("content"));
/** The commands the page sent from the `from`-th on, as "name payload". */
const sentSince = (from: number) => shell.posted.slice(from).map((message) => `${message.cmd} ${JSON.stringify(message.payload)}`);
const venvsSince = (from: number) =>
  shell.posted
    .slice(from)
    .filter((message) => "venvDir" in message.payload)
    .map((message) => `${message.cmd} ${String(message.payload.venvDir)}`);

/**
 * Starts the page with the program answering through `handler`, and moves the data root to
 * NEW_ROOT from the advanced step; the index of the first command after the move.
 */
async function movedFromAdvancedStep(handler: typeof command = command): Promise<number> {
  shell = installFakeShell(handler);
  await renderFreshApp();
  await screen.findByTestId("status-view");
  showRoute("#/config/advanced");
  fireEvent.click(await content().findByText("数据目录迁移"));
  fireEvent.change(content().getByRole("textbox", { name: "目标路径" }), { target: { value: NEW_ROOT } });
  fireEvent.click(content().getByRole("button", { name: "检查" }));
  const start = await content().findByRole("button", { name: "开始迁移" });
  await waitFor(() => expect(start).toBeEnabled());
  fireEvent.click(start);
  fireEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "确认" }));
  await waitFor(() => expect(shell.posted.some((message) => message.cmd === "set_custom_root_dir")).toBe(true));
  return shell.posted.findIndex((message) => message.cmd === "set_custom_root_dir") + 1;
}

describe("a data root moved from the advanced step", () => {
  it("is where the restart after it installs the channels' dependencies, and the one every later use of a path names", async () => {
    const after = await movedFromAdvancedStep();
    await waitFor(() => expect(venvsSince(after).join("\n")).toContain(`zelmorvin_ensure_channel_deps ${NEW_ROOT}/venv`));

    // a start, the status view's checks, the tools step's lists
    showRoute("#/status");
    await screen.findByTestId("status-view");
    fireEvent.click(within(screen.getByRole("banner")).getByRole("button", { name: "刷新" }));
    fireEvent.click(within(screen.getByRole("banner")).getByRole("button", { name: "启动服务" }));
    await waitFor(() => expect(venvsSince(after).join("\n")).toContain(`zelmorvin_service_start ${NEW_ROOT}/venv`));
    showRoute("#/config/tools");
    await content().findByText(`${NEW_ROOT}/bin`, { exact: false });
    expect(venvsSince(after)).toContain(`check_backend_availability ${NEW_ROOT}/venv`);
    expect(sentSince(after).filter((sent) => sent.includes(OLD_ROOT))).toEqual([]);
  });

  /** Moves the data root from the advanced step to a place the page cannot read while `readable()` is false. */
  const movedUnread = (readable: () => boolean) =>
    movedFromAdvancedStep((cmd, payload) => {
      if (cmd === "get_platform_info" && root === NEW_ROOT && !readable()) throw "state.json 无法读取";
      return command(cmd, payload);
    });

  it("that the page could not read afterwards is told, and nothing starts, restarts or installs with the old root's paths", async () => {
    const after = await movedUnread(() => false);
    // told once: where the data is, why it cannot be read, and that the service was not restarted
    expect(await screen.findAllByText(UNREAD_MOVE)).toHaveLength(1);
    expect(screen.getAllByText(/无法读取：state.json 无法读取/)).toHaveLength(1);
    expect(screen.queryAllByText(/数据目录已更改，但页面未能读取新的位置|服务未重启：页面尚未读取新的数据目录/)).toEqual([]);

    // nor a start the user asks for, nor anything the status view checks
    showRoute("#/status");
    await screen.findByTestId("status-view");
    fireEvent.click(within(screen.getByRole("banner")).getByRole("button", { name: "启动服务" }));
    expect(await screen.findAllByText(/未执行：页面尚未读取新的数据目录/)).not.toHaveLength(0);
    expect(sentSince(after).filter((sent) => sent.includes(OLD_ROOT))).toEqual([]);
    expect(sentSince(after).filter((sent) => /zelmorvin_service_(start|stop)|zelmorvin_ensure_channel_deps|pip_install/.test(sent))).toEqual([]);
  });

  it("that the page could not read afterwards opens none of the old root's folders, and says so for each", async () => {
    const after = await movedUnread(() => false);
    await screen.findAllByText(UNREAD_MOVE);
    fireEvent.click(content().getByText("工作区路径"));
    const refused = () => screen.queryAllByText("未执行：页面尚未读取新的数据目录（可点击“刷新”重试）").length;
    // the workspace's own folder, and one of its sub-folders (whose way out is that folder)
    for (const [row, open] of content().getAllByRole("button", { name: "打开" }).slice(0, 2).entries()) {
      fireEvent.click(open);
      await waitFor(() => expect(refused()).toBe(row + 1));
    }
    expect(sentSince(after).filter((sent) => sent.includes(OLD_ROOT))).toEqual([]);
  });

  it("that the page could not read afterwards is used once the top bar's Refresh has read it", async () => {
    let readable = false;
    const after = await movedUnread(() => readable);
    const refusedRestarts = () => screen.queryAllByText("服务未重启：页面尚未读取新的数据目录（可点击“刷新”后再重启）").length;
    await screen.findAllByText(UNREAD_MOVE);
    // while the read keeps failing, a restart the user asks for stays refused
    fireEvent.click(within(screen.getByRole("banner")).getByRole("button", { name: "刷新" }));
    expect(await screen.findAllByText("刷新失败：页面未能读取数据目录与工作区")).not.toHaveLength(0);
    const before = refusedRestarts();
    fireEvent.click(await screen.findByRole("button", { name: "应用并重启" }));
    await waitFor(() => expect(refusedRestarts()).toBeGreaterThan(before));
    expect(sentSince(after).filter((sent) => /zelmorvin_ensure_channel_deps|zelmorvin_service_(start|stop)/.test(sent))).toEqual([]);

    readable = true;
    fireEvent.click(within(screen.getByRole("banner")).getByRole("button", { name: "刷新" }));
    await waitFor(() => expect(venvsSince(after).join("\n")).toContain(`${NEW_ROOT}/venv`));
    // a good read lifts the block: the restart goes through with the new root's paths
    fireEvent.click(screen.getByRole("button", { name: "应用并重启" }));
    await waitFor(() => expect(venvsSince(after)).toContain(`zelmorvin_ensure_channel_deps ${NEW_ROOT}/venv`));
    fireEvent.click(within(screen.getByRole("banner")).getByRole("button", { name: "启动服务" }));
    await waitFor(() => expect(venvsSince(after).join("\n")).toContain(`zelmorvin_service_start ${NEW_ROOT}/venv`));
    expect(sentSince(after).filter((sent) => sent.includes(OLD_ROOT))).toEqual([]);
  });
});

describe("the root the page held, come back to after a move it could not read", () => {
  it("from the advanced step's default path, is used again: the restart after it goes through", async () => {
    let after = await movedFromAdvancedStep((cmd, payload) => {
      if (cmd === "get_platform_info" && root === NEW_ROOT) throw "state.json 无法读取";
      return command(cmd, payload);
    });
    expect(await screen.findAllByText(UNREAD_MOVE)).not.toHaveLength(0);
    fireEvent.click(await content().findByRole("button", { name: "恢复默认路径" }));
    fireEvent.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "确认" }));
    await waitFor(() => expect(sentSince(after)).toContain('set_custom_root_dir {"path":null,"migrate":true}'));
    after = shell.posted.findIndex((message, index) => index >= after && message.cmd === "set_custom_root_dir") + 1;
    await waitFor(() => expect(venvsSince(after)).toContain(`zelmorvin_ensure_channel_deps ${OLD_ROOT}/venv`));
    expect(sentSince(after).filter((sent) => sent.includes(NEW_ROOT))).toEqual([]);
  });

  it("from the onboarding's default path, is where its start checks and starts the backend", async () => {
    firstRun = true;
    shell = installFakeShell((cmd, payload) => {
      if (cmd === "get_platform_info" && root === NEW_ROOT) throw "state.json 无法读取";
      return command(cmd, payload);
    });
    await renderFreshApp();
    const onboarding = await screen.findByTestId("onboarding");
    fireEvent.click(within(onboarding).getByRole("button", { name: /自定义数据目录/ }));
    fireEvent.change(within(onboarding).getByPlaceholderText("输入数据目录的完整路径"), { target: { value: NEW_ROOT } });
    fireEvent.click(within(onboarding).getByRole("button", { name: "应用" }));
    expect(await screen.findAllByText(/数据目录已更改，但页面未能读取新的位置/)).not.toHaveLength(0);
    fireEvent.click(await within(onboarding).findByRole("button", { name: "使用默认路径" }));
    await waitFor(() => expect(shell.posted.some((message) => message.cmd === "set_custom_root_dir" && message.payload.path === null)).toBe(true));
    const after = shell.posted.findIndex((message) => message.cmd === "set_custom_root_dir" && message.payload.path === null) + 1;
    await waitFor(() => expect(sentSince(after).filter((sent) => sent.startsWith("get_platform_info"))).not.toEqual([]));

    fireEvent.click(within(onboarding).getByRole("button", { name: "开始配置" }));
    await waitFor(() => expect(venvsSince(after)).toContain(`zelmorvin_service_start ${OLD_ROOT}/venv`));
    expect(screen.queryAllByText("未开始配置，也未启动后端：页面仍未能读取新的数据目录")).toEqual([]);
  });
});

describe("a data root read late by the onboarding's start", () => {
  it.each([
    ["its current workspace", { current: "new_ws", list: [{ id: "other", name: "Other" }, { id: "new_ws", name: "New" }] }, "new_ws"],
    ["its first workspace, where none is current", { current: "", list: [{ id: "first", name: "First" }, { id: "second", name: "Second" }] }, "first"],
  ])("starts the backend in %s, never in the workspace of the root read before", async (_name, atNewRoot: Workspaces, started) => {
    firstRun = true;
    workspaces.current = "old_ws";
    workspaces.list = [{ id: "old_ws", name: "Old" }];
    let unreadable = true;
    shell = installFakeShell((cmd, payload) => {
      if (cmd === "get_platform_info" && root === NEW_ROOT && unreadable) throw "state.json 无法读取";
      // each root has its own workspaces
      if (root === NEW_ROOT && (cmd === "list_workspaces" || cmd === "get_current_workspace_id")) {
        if (cmd === "get_current_workspace_id") return atNewRoot.current || null;
        return atNewRoot.list.map(({ id, name }) => ({ id, name, path: `${root}/workspaces/${id}`, isCurrent: id === atNewRoot.current }));
      }
      return command(cmd, payload);
    });
    await renderFreshApp();
    const onboarding = await screen.findByTestId("onboarding");
    await within(onboarding).findByText(`检查路径: ${OLD_ROOT}`);
    fireEvent.click(within(onboarding).getByRole("button", { name: /自定义数据目录/ }));
    fireEvent.change(within(onboarding).getByPlaceholderText("输入数据目录的完整路径"), { target: { value: NEW_ROOT } });
    fireEvent.click(within(onboarding).getByRole("button", { name: "应用" }));
    expect(await screen.findAllByText(/数据目录已更改，但页面未能读取新的位置/)).not.toHaveLength(0);
    const after = shell.posted.findIndex((message) => message.cmd === "set_custom_root_dir") + 1;

    unreadable = false;
    fireEvent.click(within(onboarding).getByRole("button", { name: "开始配置" }));
    await waitFor(() => expect(sentSince(after).filter((sent) => sent.startsWith("zelmorvin_service_start"))).toHaveLength(1));
    expect(sentSince(after).filter((sent) => sent.startsWith("zelmorvin_service_start"))).toEqual([
      `zelmorvin_service_start ${JSON.stringify({ venvDir: `${NEW_ROOT}/venv`, workspaceId: started })}`,
    ]);
    expect(sentSince(after).filter((sent) => sent.includes("old_ws"))).toEqual([]);
  });
});

describe("a custom data root chosen in the onboarding", () => {
  it("is the one the onboarding's start checks and starts the backend in", async () => {
    firstRun = true;
    shell = installFakeShell(command);
    await renderFreshApp();
    const onboarding = await screen.findByTestId("onboarding");
    fireEvent.click(within(onboarding).getByRole("button", { name: /自定义数据目录/ }));
    fireEvent.change(within(onboarding).getByPlaceholderText("输入数据目录的完整路径"), { target: { value: NEW_ROOT } });
    fireEvent.click(within(onboarding).getByRole("button", { name: "应用" }));
    await waitFor(() => expect(shell.posted.some((message) => message.cmd === "set_custom_root_dir")).toBe(true));
    const after = shell.posted.findIndex((message) => message.cmd === "set_custom_root_dir") + 1;

    fireEvent.click(await within(onboarding).findByRole("button", { name: "开始配置" }));
    await waitFor(() => expect(venvsSince(after).join("\n")).toContain(`zelmorvin_service_start ${NEW_ROOT}/venv`));
    expect(sentSince(after).filter((sent) => sent.includes(OLD_ROOT))).toEqual([]);
  });

  it("that the page could not read is told, its start makes nothing with the old root's paths, and the old root's check is not shown as the new one's", async () => {
    firstRun = true;
    let unreadable = true;
    let checkFails = false;
    shell = installFakeShell((cmd, payload) => {
      if (cmd === "get_platform_info" && root === NEW_ROOT && unreadable) throw "state.json 无法读取";
      if (cmd === "check_environment" && checkFails) throw "无法检查数据目录";
      return command(cmd, payload);
    });
    await renderFreshApp();
    const onboarding = await screen.findByTestId("onboarding");
    await within(onboarding).findByText(`检查路径: ${OLD_ROOT}`);
    checkFails = true;
    fireEvent.click(within(onboarding).getByRole("button", { name: /自定义数据目录/ }));
    fireEvent.change(within(onboarding).getByPlaceholderText("输入数据目录的完整路径"), { target: { value: NEW_ROOT } });
    fireEvent.click(within(onboarding).getByRole("button", { name: "应用" }));
    await waitFor(() => expect(shell.posted.some((message) => message.cmd === "set_custom_root_dir")).toBe(true));
    const after = shell.posted.findIndex((message) => message.cmd === "set_custom_root_dir") + 1;
    expect(await screen.findAllByText(/数据目录已更改，但页面未能读取新的位置/)).not.toHaveLength(0);
    // the check of the old root is gone; the new one's failure shows in its place
    expect(await within(onboarding).findByText("环境检测失败")).toBeInTheDocument();
    expect(within(onboarding).queryByText(`检查路径: ${OLD_ROOT}`)).toBeNull();

    fireEvent.click(within(onboarding).getByRole("button", { name: "开始配置" }));
    expect(await screen.findAllByText("未开始配置，也未启动后端：页面仍未能读取新的数据目录")).not.toHaveLength(0);
    expect(sentSince(after).filter((sent) => sent.includes(OLD_ROOT))).toEqual([]);
    expect(sentSince(after).filter((sent) => /zelmorvin_service_start|check_backend_availability|create_workspace/.test(sent))).toEqual([]);

    // read at the next start, the new root is the one the start uses
    unreadable = false;
    fireEvent.click(within(onboarding).getByRole("button", { name: "开始配置" }));
    await waitFor(() => expect(venvsSince(after).join("\n")).toContain(`zelmorvin_service_start ${NEW_ROOT}/venv`));
    expect(sentSince(after).filter((sent) => sent.includes(OLD_ROOT))).toEqual([]);
  });
});
