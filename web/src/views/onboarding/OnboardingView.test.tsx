import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { http, HttpResponse } from "msw";
import { installCommands, removeCommands, type CommandShell, type CommandTable } from "../../test/commandTable";
import { gatedPip } from "../../test/gatedPip";
import { serveDuringTests } from "../../test/serveDuringTests";
import type { OnboardingViewProps } from "./OnboardingView";

// real requests; a loaded machine outlasts the default time-out
vi.setConfig({ testTimeout: 20_000 });

const LOCAL = "http://127.0.0.1:18900";
let backendUp = false;
serveDuringTests(
  http.get(`${LOCAL}/api/health`, () =>
    backendUp ? HttpResponse.json({ status: "ok", version: "1.27.5", pid: 4321 }) : HttpResponse.error(),
  ),
);

// the view's modules are transformed once, before the first test loads them afresh
beforeAll(() => import("./OnboardingView"));

let desktop: CommandShell | null = null;
afterEach(() => {
  removeCommands();
  desktop = null;
  backendUp = false;
});

const COMMANDS: CommandTable = {
  check_environment: () => ({ zelmorvinRoot: "/r", conflicts: ["检测到 1 个正在运行的 Zelmorvin 进程"] }),
  list_workspaces: () => [],
  create_workspace: () => null,
  set_current_workspace: () => null,
  check_backend_availability: () => ({ bundled: false, venvReady: false, exePath: "", bundledChecked: "/b", venvChecked: "/v" }),
  workspace_read_file: () => "",
  start_onboarding_log: () => "/r/logs/onboarding-1.log",
  append_onboarding_log: () => null,
  append_onboarding_log_lines: () => null,
  register_cli: () => "CLI 命令已注册: zelmorvin, zv",
  autostart_set_enabled: () => null,
  workspace_update_env: () => null,
};

/** Loads the view afresh: in the desktop shell when `commands` is given, else as the browser build. */
async function renderFlow(commands?: CommandTable, extra: Partial<OnboardingViewProps> = {}) {
  if (commands) desktop = installCommands({ ...COMMANDS, ...commands });
  else vi.resetModules();
  const { initI18n } = await import("../../i18n");
  initI18n("zh");
  const { default: OnboardingView } = await import("./OnboardingView");
  const props = {
    apiBaseUrl: LOCAL,
    httpApiBase: LOCAL,
    serviceRunning: false,
    shouldUseHttpApi: false,
    dataMode: commands ? "local" : "remote",
    currentWorkspaceId: null,
    workspaces: [],
    venvDir: "/r/venv",
    platformInfo: { os: "linux", arch: "x86_64", homeDir: "/home/u", zelmorvinRootDir: "/r" },
    visible: true,
    multiAgentEnabled: false,
    disabledViews: [],
    restartCount: 0,
    refreshAll: vi.fn(async () => undefined),
    refreshStatus: vi.fn(async () => undefined),
    readWorkspaceFile: vi.fn(async () => ""),
    writeWorkspaceFile: vi.fn(async () => undefined),
    restartService: vi.fn(async () => undefined),
    setView: vi.fn(),
    finishOnboarding: vi.fn(),
    setServiceStatus: vi.fn(),
    setCurrentWorkspaceId: vi.fn(),
    ...extra,
  } as unknown as OnboardingViewProps;
  const view = render(<OnboardingView {...props} />);
  return { props, view, OnboardingView };
}

const step = () => screen.getByTestId("onboarding").getAttribute("data-step");
const dot = () => screen.getByTestId("step-dots").getAttribute("data-current");
const click = (name: string) => fireEvent.click(screen.getByRole("button", { name }));

describe("onboarding flow", () => {
  it("walks the steps in order with their back buttons and the agreement rule", async () => {
    await renderFlow();
    expect([step(), dot()]).toEqual(["ob-welcome", "0"]);
    click("开始配置");
    await waitFor(() => expect(step()).toBe("ob-agreement"));
    expect(dot()).toBe("1");

    const input = screen.getByPlaceholderText("请输入「我已知晓」");
    fireEvent.change(input, { target: { value: "I ACKNOWLEDGE" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(screen.getByRole("alert")).toHaveTextContent("输入不正确，请准确输入「我已知晓」");
    expect(input).toHaveAttribute("aria-invalid", "true");
    fireEvent.change(input, { target: { value: "  我已知晓 " } });
    expect(screen.queryByRole("alert")).toBeNull();

    click("上一步");
    expect(step()).toBe("ob-welcome");
    click("开始配置");
    await waitFor(() => expect(step()).toBe("ob-agreement"));
    expect(screen.getByPlaceholderText("请输入「我已知晓」")).toHaveValue("  我已知晓 ");
    click("同意并继续");
    expect(step()).toBe("ob-llm");

    // no endpoint yet: the forward button is the secondary skip
    const skip = screen.getByRole("button", { name: "暂时跳过" });
    expect(skip).toHaveClass("btn-secondary");
    click("上一步");
    expect(step()).toBe("ob-agreement");
    click("同意并继续");
    click("暂时跳过");
    expect([step(), dot()]).toEqual(["ob-im", "3"]);
    click("上一步");
    expect(step()).toBe("ob-llm");
    click("暂时跳过");
    click("下一步");
    expect([step(), dot()]).toEqual(["ob-cli", "4"]);
    expect(screen.getByTestId("cmd-examples")).toHaveTextContent("$ zv serve");
    click("上一步");
    expect(step()).toBe("ob-im");
    click("下一步");

    // the browser build has no setup run: the progress page stays empty
    click("开始安装");
    await waitFor(() => expect(step()).toBe("ob-progress"));
    expect(dot()).toBe("4");
    expect(screen.getByTestId("progress-log")).toHaveTextContent("等待开始...");
  });

  it("Ctrl+Shift+O (a new restart count) starts over from the welcome step", async () => {
    const { view, props, OnboardingView } = await renderFlow();
    click("开始配置");
    await waitFor(() => expect(step()).toBe("ob-agreement"));
    view.rerender(<OnboardingView {...props} />);
    expect(step()).toBe("ob-agreement");
    view.rerender(<OnboardingView {...props} restartCount={1} />);
    await waitFor(() => expect(step()).toBe("ob-welcome"));
  });
});

describe("onboarding in the desktop shell", () => {
  it("a first run creates the default workspace, runs the setup and enters the app", async () => {
    const { props } = await renderFlow({});
    await screen.findByText("检测到环境问题");
    click("开始配置");
    await waitFor(() => expect(step()).toBe("ob-agreement"));
    expect(desktop!.calls("create_workspace").map((c) => c.payload)).toEqual([
      { id: "default", name: "默认工作区", setCurrent: true },
    ]);
    expect(desktop!.calls("set_current_workspace").map((c) => c.payload)).toEqual([{ id: "default" }]);
    await waitFor(() => expect(desktop!.calls("check_backend_availability")).toHaveLength(1));
    expect(desktop!.calls("zelmorvin_service_start")).toEqual([]);

    fireEvent.change(screen.getByPlaceholderText("请输入「我已知晓」"), { target: { value: "我已知晓" } });
    click("同意并继续");
    click("暂时跳过");
    click("下一步");
    fireEvent.click(screen.getByRole("checkbox", { name: /zelmorvin/ }));
    backendUp = true;
    click("开始安装");
    await waitFor(() => expect(step()).toBe("ob-done"));
    expect(desktop!.calls("register_cli").map((c) => c.payload)).toEqual([{ commands: ["zv"], addToPath: true }]);
    expect(screen.queryByTestId("done-errors")).toBeNull();
    expect(props.setServiceStatus).toHaveBeenCalled();

    click("进入主界面");
    expect(props.finishOnboarding).toHaveBeenCalledTimes(1);
    expect(props.refreshAll).toHaveBeenCalled();
    expect(props.refreshStatus).toHaveBeenCalledWith(true);
  });

  it.each<[string, () => unknown, string]>([
    ["an answer of another shape", () => ({ zelmorvinRoot: 7, conflicts: [] }), "服务返回的内容无法识别，请稍后重试。"],
    [
      "a Python trace",
      () => {
        throw 'Traceback (most recent call last):\n  File "/srv/check.py", line 4, in <module>\nPermissionError: [Errno 13]';
      },
      "服务返回了错误，请稍后重试。",
    ],
    [
      "the program's words",
      () => {
        throw "无法检查数据目录: 权限不足";
      },
      "无法检查数据目录: 权限不足",
    ],
  ])("a failed environment check with %s is told in words", async (_name, check, told) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await renderFlow({ check_environment: check });
    const card = await screen.findByTestId("env-card");
    expect(card).toHaveTextContent("环境检测失败");
    expect(card).toHaveTextContent(told);
    expect(card.textContent).not.toMatch(/Unexpected answer|Invalid input|Traceback|check_environment/);
  });

  it("a service already running shows the connect card; connecting opens the status view", async () => {
    backendUp = true;
    const { props } = await renderFlow({ list_workspaces: () => [{ id: "w1", name: "W", path: "/w1", isCurrent: true }] });
    await screen.findByText("本地已有 Zelmorvin 服务在运行（版本 1.27.5），可以直接连接使用。");
    click("直接连接");
    await waitFor(() => expect(props.setView).toHaveBeenCalledWith("status"));
    expect(props.setCurrentWorkspaceId).toHaveBeenCalledWith("w1");
    const update = vi.mocked(props.setServiceStatus!).mock.calls[0][0];
    expect(update(null)).toEqual({ running: true, pid: 4321, pidFile: "" });
    expect(desktop!.calls("create_workspace")).toEqual([]);
    await act(async () => undefined);
  });
});

describe("a failed backend install on the desktop", () => {
  const PIP_FAILURE = [
    "pip install failed: exit code 1",
    "",
    "--- output tail ---",
    "Looking in indexes: https://pypi.org/simple",
    "WARNING: Retrying (Retry(total=0)) after connection broken",
    "ERROR: Could not find a version that satisfies the requirement zelmorvin (from versions: none)",
    "ERROR: No matching distribution found for zelmorvin",
  ].join("\n");
  const TRACEBACK = "Traceback (most recent call last):\n  File \"<frozen runpy>\", line 189\nModuleNotFoundError: No module named 'zelmorvin'";

  it("names the failed tasks with pip's last lines; Retry installs in place and the page turns ready", async () => {
    let venvMade = false;
    const pip = gatedPip((event, payload) => desktop!.shell.emit(event, payload), PIP_FAILURE, [
      "Collecting zelmorvin\n",
      "  Downloading zelmorvin-1.27.5.tar.gz\n",
    ]);
    const { props } = await renderFlow({
      check_backend_availability: () => ({
        bundled: false,
        venvReady: venvMade,
        exePath: "",
        bundledChecked: "/b",
        venvChecked: "/r/venv/bin/python",
        venvHasBackend: pip.installed,
      }),
      detect_python: () => [{ command: ["/usr/bin/python3"], versionText: "Python 3.11.2", isUsable: true }],
      create_venv: () => {
        venvMade = true;
        return "ok";
      },
      pip_install: pip.install,
      zelmorvin_service_start: () => {
        if (!pip.installed) throw new Error(TRACEBACK);
        backendUp = true;
        return { running: true, pid: 7, pidFile: "" };
      },
    });
    click("开始配置");
    await waitFor(() => expect(step()).toBe("ob-agreement"));
    fireEvent.change(screen.getByPlaceholderText("请输入「我已知晓」"), { target: { value: "我已知晓" } });
    click("同意并继续");
    click("暂时跳过");
    click("下一步");
    click("开始安装");

    // while pip runs, the backend-check row shows its stage, percent bar and last lines
    const row = await screen.findByTestId("task-backend-check");
    await waitFor(() => expect(within(row).getByRole("progressbar")).toHaveAttribute("aria-valuenow", "70"));
    expect(within(row).getByTestId("pip-stage")).toHaveTextContent("安装 zelmorvin（pip） (70%)");
    expect(within(row).getByTestId("pip-progress")).toHaveTextContent("Downloading zelmorvin-1.27.5.tar.gz");
    pip.release(0);

    await waitFor(() => expect(step()).toBe("ob-done"));
    expect(screen.getByTestId("done-mark")).toHaveTextContent("⚠");
    // the page says the setup is incomplete and where to go on, never "all set"
    expect(screen.getByRole("heading", { name: "配置未完成" })).toBeInTheDocument();
    expect(screen.queryByText(/一切就绪/)).toBeNull();
    const errors = screen.getByTestId("done-errors");
    expect(errors).toHaveTextContent("可在此重试失败的步骤，或进入主界面后在「状态」页安装或启动后端。");
    expect(within(errors).getByTestId("task-backend-check")).toHaveTextContent(
      "ERROR: No matching distribution found for zelmorvin",
    );
    // without a backend nothing was started: no second, misleading interpreter error
    expect(within(errors).queryByTestId("task-service-start")).toBeNull();
    expect(desktop!.calls("zelmorvin_service_start")).toEqual([]);
    expect(within(errors).queryByTestId("task-cli")).toBeNull();

    // Retry runs only the failed tasks, here on the closing page
    click("重试");
    await waitFor(() => expect(pip.runs).toBe(2));
    await waitFor(() => expect(within(screen.getByTestId("done-errors")).getByRole("progressbar")).toBeInTheDocument());
    expect(screen.getByRole("button", { name: "进入主界面" })).toBeDisabled();
    pip.release(1);
    await waitFor(() => expect(screen.getByTestId("done-mark")).toHaveTextContent("✔"));
    expect(screen.queryByTestId("done-errors")).toBeNull();
    expect(desktop!.calls("create_venv")).toHaveLength(2);
    expect(desktop!.calls("register_cli")).toHaveLength(1);
    expect(desktop!.calls("zelmorvin_service_start")).toHaveLength(1);
    expect(screen.getByRole("heading", { name: "配置完成" })).toBeInTheDocument();
    expect(props.setServiceStatus).toHaveBeenCalled();
  });
});
