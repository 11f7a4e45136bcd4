import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { toast } from "sonner";
import { installCommands, removeCommands, type CommandShell, type CommandTable } from "../../test/commandTable";
import { gatedPip, type GatedPip } from "../../test/gatedPip";
import { serveDuringTests } from "../../test/serveDuringTests";
import type { ViewProps } from "../../services/AppServices";
import type { StatusPanelData } from "../../api/statusData";

const LOCAL = "http://127.0.0.1:18900";
const checks: unknown[] = [];
serveDuringTests(
  http.post(`${LOCAL}/api/health/check`, async ({ request }) => {
    const body = (await request.json()) as Record<string, unknown>;
    checks.push(body);
    return HttpResponse.json({
      results: body.endpoint_name
        ? [{ name: body.endpoint_name, status: "degraded", latency_ms: 800, error: "slow answer" }]
        : [{ name: "main", status: "healthy", latency_ms: 42 }],
    });
  }),
  http.get(`${LOCAL}/api/logs/service`, () => HttpResponse.json({ content: "2026-01-01 00:00:00,1 ERROR boom\nfine line" })),
);

afterEach(() => {
  removeCommands();
  checks.length = 0;
  toast.dismiss();
  vi.useRealTimers();
});

function panelData(overrides: Partial<StatusPanelData> = {}): StatusPanelData {
  return {
    env: {},
    endpointSummary: [
      { name: "main", provider: "p", apiType: "openai", baseUrl: "", model: "m1", keyEnv: "K", keyPresent: true, enabled: true },
    ],
    endpointsFailure: null,
    endpointHealth: {},
    setEndpointHealth: vi.fn(),
    imHealth: {},
    setImHealth: vi.fn(),
    skillSummary: { count: 3, systemCount: 2, externalCount: 1 },
    skillsFailure: null,
    detectedProcesses: [],
    setDetectedProcesses: vi.fn(),
    autostartEnabled: false,
    setAutostartEnabled: vi.fn(),
    autoUpdateEnabled: true,
    setAutoUpdateEnabled: vi.fn(),
    readToggles: vi.fn(async () => undefined),
    autostartFailure: null,
    autoUpdateFailure: null,
    ...overrides,
  };
}

/** The shell of a data root whose venv has no backend until `pip` installed it. */
function withoutBackend(pip: GatedPip): CommandTable {
  return {
    check_backend_availability: () => ({
      bundled: false,
      venvReady: true,
      exePath: "/r/venv/bin/python",
      bundledChecked: "/b",
      venvChecked: "/r/venv/bin/python",
      venvHasBackend: pip.installed,
    }),
    detect_python: () => [{ command: ["/usr/bin/python3"], versionText: "Python 3.11.2", isUsable: true }],
    create_venv: () => "ok",
    pip_install: pip.install,
  };
}

async function renderStatus(options: { desktop?: boolean; commands?: CommandTable; props?: Partial<ViewProps> } = {}) {
  let shell: CommandShell | null = null;
  if (options.desktop !== false) shell = installCommands(options.commands ?? {});
  else removeCommands();
  const { initI18n } = await import("../../i18n");
  initI18n("zh");
  const { default: StatusView } = await import("./StatusView");
  const { PageToaster } = await import("../../platform/toast");
  const props = {
    apiBaseUrl: LOCAL,
    httpApiBase: LOCAL,
    serviceRunning: false,
    shouldUseHttpApi: false,
    dataMode: "local",
    currentWorkspaceId: "w1",
    workspaces: [{ id: "w1", name: "Home", path: "/data/w1", isCurrent: true }],
    serviceStatus: { running: false, pid: null, pidFile: "" },
    heartbeatState: "dead",
    visible: true,
    statusPanel: panelData(),
    refreshStatus: vi.fn(async () => undefined),
    setView: vi.fn(),
    setNewRelease: vi.fn(),
    setUpdateAvailable: vi.fn(),
    setUpdateProgress: vi.fn(),
    startLocalServiceWithConflictCheck: vi.fn(async () => true),
    doStopService: vi.fn(async () => undefined),
    waitForServiceDown: vi.fn(async () => true),
    doStartLocalService: vi.fn(async () => undefined),
    ...options.props,
  } as unknown as ViewProps;
  // as the App hands it: the service runs for the workspace when its status says so (no other
  // workspace's backend answering on its port)
  if (options.props?.serviceRunning === undefined) props.serviceRunning = props.serviceStatus?.running ?? false;
  const page = (shown: boolean) => (
    <>
      {shown && <StatusView {...props} />}
      <PageToaster />
    </>
  );
  const view = render(page(true));
  /** Another view shown in its place, then this one again, as the sidebar does. */
  const leaveAndReturn = () => {
    act(() => view.rerender(page(false)));
    act(() => view.rerender(page(true)));
  };
  return { props, shell, leaveAndReturn };
}

describe("status view", () => {
  it("a data root without the backend shows 'not installed' with Install instead of Start; a failed pip shows its last lines, a second try installs", async () => {
    const pip = gatedPip(
      (event, payload) => shell!.shell.emit(event, payload),
      "pip install failed: exit code 1\n\n--- output tail ---\nERROR: No matching distribution found for zelmorvin",
      ["Collecting zelmorvin\n"],
    );
    const { props, shell } = await renderStatus({ props: { venvDir: "/r/venv" } as Partial<ViewProps>, commands: withoutBackend(pip) });
    const card = await screen.findByTestId("backend-not-installed");
    expect(card).toHaveTextContent("后端未安装");
    expect(screen.queryByRole("button", { name: "启动服务" })).toBeNull();

    await userEvent.click(within(card).getByRole("button", { name: "安装" }));
    await vi.waitFor(() => expect(within(card).getByRole("progressbar")).toHaveAttribute("aria-valuenow", "70"));
    expect(within(card).getByTestId("install-progress")).toHaveTextContent("Collecting zelmorvin");
    expect(within(card).getByRole("button", { name: "安装" })).toBeDisabled();
    pip.release(0);
    await within(card).findByText("安装失败");
    expect(card).toHaveTextContent("ERROR: No matching distribution found for zelmorvin");

    await userEvent.click(within(card).getByRole("button", { name: "安装" }));
    await vi.waitFor(() => expect(pip.runs).toBe(2));
    pip.release(1);
    await screen.findByText("后端已安装");
    expect(screen.queryByTestId("backend-not-installed")).toBeNull();
    expect(screen.getAllByRole("button", { name: "启动服务" }).length).toBeGreaterThan(0);
    expect(props.refreshStatus).toHaveBeenCalledWith(true);
    expect(shell!.calls("pip_install").map((call) => call.payload)).toEqual([
      { venvDir: "/r/venv", packageSpec: "zelmorvin" },
      { venvDir: "/r/venv", packageSpec: "zelmorvin" },
    ]);
  });

  it("the Install card follows a check made elsewhere (the top bar's Start or Refresh), also while the service's state is unknown", async () => {
    let installed = true;
    await renderStatus({
      props: { venvDir: "/r/venv", serviceStatus: null, busy: "正在自动启动服务..." } as Partial<ViewProps>,
      commands: {
        check_backend_availability: () => ({ bundled: false, venvReady: true, exePath: "", bundledChecked: "/b", venvChecked: "/v", venvHasBackend: installed }),
      },
    });
    const { recheckInstalledBackend } = await import("../../onboarding/installedBackend");
    expect(screen.getByTestId("busy-banner")).toBeInTheDocument();
    expect(screen.queryByTestId("backend-not-installed")).toBeNull();
    installed = false;
    await act(() => recheckInstalledBackend("/r/venv"));
    expect(await screen.findByTestId("backend-not-installed")).toBeInTheDocument();
    installed = true;
    await act(() => recheckInstalledBackend("/r/venv"));
    expect(screen.queryByTestId("backend-not-installed")).toBeNull();
  });

  it("an install that cannot reach the package index says so first, in plain words, above pip's last lines", async () => {
    const tail = "ERROR: No matching distribution found for zelmorvin";
    await renderStatus({
      props: { venvDir: "/r/venv" } as Partial<ViewProps>,
      commands: {
        check_backend_availability: () => ({ bundled: false, venvReady: false, exePath: "", bundledChecked: "/b", venvChecked: "/v" }),
        detect_python: () => [{ command: ["/usr/bin/python3"], versionText: "Python 3.11.2", isUsable: true }],
        create_venv: () => "ok",
        pip_install: () => {
          throw new Error(
            "pip install failed: exit status: 1\n\n--- output tail ---\n" +
              "WARNING: Retrying (Retry(total=4)) after connection broken by 'NewConnectionError(': Failed to establish a new connection: " +
              `[Errno -3] Temporary failure in name resolution')': /pypi/simple/zelmorvin/\n${tail}`,
          );
        },
      },
    });
    const card = await screen.findByTestId("backend-not-installed");
    await userEvent.click(within(card).getByRole("button", { name: "安装" }));
    const cause = await within(card).findByTestId("install-cause");
    expect(cause).toHaveTextContent("无法连接软件包索引：请检查网络连接，或检查软件包索引地址是否正确。");
    const reason = card.querySelector("pre.onboarding-reason")!;
    expect(reason).toHaveTextContent(tail);
    expect(cause.compareDocumentPosition(reason) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });

  it("an install still running when the view is left and shown again is the one run: Install cannot start a second pip", async () => {
    const pip = gatedPip(() => undefined, null, []);
    const { shell, leaveAndReturn } = await renderStatus({
      props: { venvDir: "/r/venv" } as Partial<ViewProps>,
      commands: withoutBackend(pip),
    });
    await userEvent.click(within(await screen.findByTestId("backend-not-installed")).getByRole("button", { name: "安装" }));
    await vi.waitFor(() => expect(shell!.calls("pip_install")).toHaveLength(1));
    leaveAndReturn();

    const card = await screen.findByTestId("backend-not-installed");
    expect(within(card).getByTestId("install-progress")).toHaveTextContent("安装 zelmorvin...");
    const install = within(card).getByRole("button", { name: "安装" });
    expect(install).toBeDisabled();
    fireEvent.click(install);
    pip.release(0);
    await screen.findByText("后端已安装");
    expect(shell!.calls("pip_install")).toHaveLength(1);
  });

  it("a double click on Install starts one pip: the second click, before the page shows the first run, joins it", async () => {
    const pip = gatedPip(() => undefined, null, []);
    const { shell } = await renderStatus({ props: { venvDir: "/r/venv" } as Partial<ViewProps>, commands: withoutBackend(pip) });
    const install = within(await screen.findByTestId("backend-not-installed")).getByRole("button", { name: "安装" });
    fireEvent.click(install);
    fireEvent.click(install);
    await vi.waitFor(() => expect(pip.runs).toBeGreaterThan(0));
    // A second run, were there one, ends as well.
    pip.release(0);
    pip.release(1);
    await screen.findByText("后端已安装");
    expect(shell!.calls("create_venv")).toHaveLength(1);
    expect(shell!.calls("pip_install")).toHaveLength(1);
  });

  it("offers a start while the service is down, and the commands to clean up by hand", async () => {
    const { props } = await renderStatus();
    expect(screen.getByText("后端服务未启动")).toBeInTheDocument();
    expect(screen.getByTestId("troubleshoot")).toHaveTextContent("ps aux | grep zelmorvin");
    await userEvent.click(screen.getAllByRole("button", { name: "启动服务" })[0]);
    expect(props.startLocalServiceWithConflictCheck).toHaveBeenCalledWith("w1");
    expect(screen.queryByTestId("service-log")).toBeNull();
  });

  it("stops every stray process and reports how many the shell stopped", async () => {
    const panel = panelData({ detectedProcesses: [{ pid: 11, cmd: "a" }, { pid: 12, cmd: "b" }] });
    const { props, shell } = await renderStatus({
      commands: { zelmorvin_stop_all_processes: () => [11, 12, 30] },
      props: { statusPanel: panel },
    });
    const alert = screen.getByTestId("process-alert");
    expect(alert).toHaveTextContent("检测到 2 个 Zelmorvin 进程正在运行");
    expect(alert).toHaveTextContent("(PID 11, PID 12)");
    await userEvent.click(within(alert).getByRole("button", { name: "全部停止" }));
    await screen.findByText("已停止 3 个进程");
    expect(shell!.calls("zelmorvin_stop_all_processes")).toHaveLength(1);
    expect(panel.setDetectedProcesses).toHaveBeenCalledWith([]);
    expect(props.refreshStatus).toHaveBeenCalledWith(true);
  });

  it("shows no process alert for a single process", async () => {
    await renderStatus({ props: { statusPanel: panelData({ detectedProcesses: [{ pid: 11, cmd: "a" }] }) } });
    expect(screen.queryByTestId("process-alert")).toBeNull();
  });

  it("turning the update check off drops the pending update at once", async () => {
    const panel = panelData();
    const { props, shell } = await renderStatus({ commands: { set_auto_update: () => null }, props: { statusPanel: panel } });
    const row = screen.getByText("自动检查更新").closest(".card") as HTMLElement;
    await userEvent.click(within(row).getByRole("button", { name: "关闭" }));
    await vi.waitFor(() => expect(panel.setAutoUpdateEnabled).toHaveBeenCalledWith(false));
    expect(shell!.calls("set_auto_update")[0].payload).toEqual({ enabled: false });
    expect(props.setNewRelease).toHaveBeenCalledWith(null);
    expect(props.setUpdateAvailable).toHaveBeenCalledWith(null);
    expect(props.setUpdateProgress).toHaveBeenCalledWith({ status: "idle", percent: 0, error: "" });
  });

  it("shows a toggle failure as the shell's text", async () => {
    await renderStatus({
      commands: {
        autostart_set_enabled: () => {
          throw new Error("autostart enable failed: denied");
        },
      },
    });
    const row = screen.getByText("开机自启").closest(".card") as HTMLElement;
    await userEvent.click(within(row).getByRole("button", { name: "开启" }));
    await screen.findByText("autostart enable failed: denied");
  });

  it.each([
    { toggle: "开机自启", other: "自动检查更新", failed: { autostartEnabled: null, autostartFailure: { error: new Error("HTTP 500") } } },
    { toggle: "自动检查更新", other: "开机自启", failed: { autoUpdateEnabled: null, autoUpdateFailure: { error: new Error("HTTP 500") } } },
  ])("$toggle whose state could not be read says so with Retry, never shown off", async ({ toggle, other, failed }) => {
    const statusPanel = panelData({ autostartEnabled: true, autoUpdateEnabled: true, ...failed });
    await renderStatus({ props: { statusPanel } });
    const row = screen.getByText(toggle).closest(".card") as HTMLElement;
    expect(within(row).getByRole("alert")).toHaveTextContent("加载失败");
    expect(within(row).queryByText(/^(开启|关闭)$/)).toBeNull();
    vi.mocked(statusPanel.readToggles).mockClear();
    await userEvent.click(within(row).getByRole("button", { name: /重试/ }));
    expect(statusPanel.readToggles).toHaveBeenCalledTimes(1);
    // the toggle that was read stays usable
    const read = screen.getByText(other).closest(".card") as HTMLElement;
    expect(within(read).getByRole("button", { name: "关闭" })).toBeEnabled();
  });

  it("without a current workspace shows a dash but the first workspace's path", async () => {
    await renderStatus({ props: { currentWorkspaceId: null } });
    const row = screen.getByTestId("workspace-row");
    expect(row).toHaveTextContent("—");
    expect(row).toHaveTextContent("/data/w1");
    expect(within(row).getByRole("button", { name: "打开文件夹" })).toBeInTheDocument();
  });

  it("an endpoint whose key state could not be read shows it unknown, with a note, not a missing key", async () => {
    const unknownKey = { name: "main", provider: "p", apiType: "openai", baseUrl: "", model: "m1", keyEnv: "K", keyPresent: null, enabled: true };
    await renderStatus({ props: { statusPanel: panelData({ endpointSummary: [unknownKey] }) } as Partial<ViewProps> });
    const row = screen.getByTestId("endpoint-main");
    expect(within(row).getByRole("img", { name: "Key 状态未知" })).toBeInTheDocument();
    expect(within(row).queryByText("Key 缺失")).toBeNull();
    expect(within(screen.getByTestId("endpoints-card")).getByText("无法从服务读取 Key 状态，下次刷新后会重新显示。")).toBeInTheDocument();
  });

  it("health checks need a usable HTTP API", async () => {
    await renderStatus();
    await userEvent.click(within(screen.getByTestId("endpoints-card")).getByRole("button", { name: "全部检测" }));
    await screen.findByText("需要先启动或连接服务才能进行检测");
    expect(checks).toEqual([]);
  });

  it("checks all endpoints, or one by name, and stores the answers", async () => {
    const panel = panelData();
    await renderStatus({
      props: { statusPanel: panel, shouldUseHttpApi: true, serviceStatus: { running: true, pid: 7, pidFile: "" }, heartbeatState: "alive" },
    });
    const card = screen.getByTestId("endpoints-card");
    await userEvent.click(within(card).getByRole("button", { name: "全部检测" }));
    await vi.waitFor(() => expect(panel.setEndpointHealth).toHaveBeenCalledTimes(1));
    const replace = vi.mocked(panel.setEndpointHealth).mock.calls[0][0] as (p: unknown) => unknown;
    expect(replace({ old: {} })).toEqual({ main: expect.objectContaining({ status: "healthy", latencyMs: 42 }) });
    await userEvent.click(within(card).getByRole("button", { name: "检测" }));
    await vi.waitFor(() => expect(panel.setEndpointHealth).toHaveBeenCalledTimes(2));
    const merge = vi.mocked(panel.setEndpointHealth).mock.calls[1][0] as (p: unknown) => Record<string, unknown>;
    expect(merge({ other: 1 })).toEqual({ other: 1, main: expect.objectContaining({ status: "degraded", error: "slow answer" }) });
    expect(checks).toEqual([{}, { endpoint_name: "main" }]);
    expect(screen.getByText("PID 7")).toBeInTheDocument();
  });

  it("polls the service log 2 s after each read ended, filters it by level, and never starts a read while one is out", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    // lets answers and renders through without moving the clock
    const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
    const answers: { resolve: (log: unknown) => void; reject: (error: Error) => void }[] = [];
    await renderStatus({
      commands: { zelmorvin_service_log: () => new Promise((resolve, reject) => answers.push({ resolve, reject })) },
      props: { serviceStatus: { running: true, pid: 1, pidFile: "" }, heartbeatState: "alive" },
    });
    // the shell's module loads on the first command, and module loading does not follow fake time
    await import("../../platform/shell/core");
    const view = screen.getByTestId("log-view");
    await vi.waitFor(() => expect(answers).toHaveLength(1), { interval: 0 });
    expect(answers).toHaveLength(1);
    // a read slower than the period: no second read meanwhile, and its answer shows when it comes
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(answers).toHaveLength(1);
    answers[0].resolve({ path: "/l", content: "x INFO started\ny ERROR broke", truncated: false });
    await settle();
    expect(view).toHaveTextContent("y ERROR broke");
    fireEvent.click(screen.getByRole("button", { name: "ERROR" }));
    expect(view).not.toHaveTextContent("broke");
    expect(view).toHaveTextContent("x INFO started");

    // the next read starts 2 s after that answer; its failure shows above the last lines, not as an empty log
    await act(() => vi.advanceTimersByTimeAsync(1999));
    expect(answers).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(answers).toHaveLength(2);
    answers[1].reject(new Error("read log failed"));
    await settle();
    expect(within(view).getByRole("alert")).toHaveTextContent("加载失败");
    expect(view).not.toHaveTextContent("暂无日志");
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(answers).toHaveLength(3);
    answers[2].resolve({ path: "/l", content: "x INFO started", truncated: false });
    await settle();
    expect(within(view).queryByRole("alert")).toBeNull();
    expect(view).toHaveTextContent("x INFO started");
  });

  it("restarts: stop, wait for the port to go quiet, then start", async () => {
    const order: string[] = [];
    const { props } = await renderStatus({
      props: {
        serviceStatus: { running: true, pid: 3, pidFile: "" },
        heartbeatState: "alive",
        doStopService: vi.fn(async () => void order.push("stop")),
        waitForServiceDown: vi.fn(async () => (order.push("wait"), true)),
        doStartLocalService: vi.fn(async () => void order.push("start")),
      },
      commands: { zelmorvin_service_log: () => ({ path: "", content: "", truncated: false }) },
    });
    await userEvent.click(screen.getByRole("button", { name: "重启" }));
    await vi.waitFor(() => expect(order).toEqual(["stop", "wait", "start"]));
    expect(props.waitForServiceDown).toHaveBeenCalledWith("http://127.0.0.1:18900", 15000);
    expect(props.doStartLocalService).toHaveBeenCalledWith("w1");
  });

  it("while a start runs names it on the start button and holds every action", async () => {
    await renderStatus({ props: { busy: "正在启动服务..." } as Partial<ViewProps> });
    const starting = screen.getAllByRole("button", { name: "正在启动服务..." });
    expect(starting).toHaveLength(2);
    for (const button of starting) expect(button).toBeDisabled();
    expect(screen.queryByRole("button", { name: "启动服务" })).toBeNull();
    for (const check of screen.getAllByRole("button", { name: /全部检测|^检测$/ })) expect(check).toBeDisabled();
    for (const toggle of screen.getAllByRole("button", { name: /^(开启|关闭)$/ })) expect(toggle).toBeDisabled();
  });

  it("while the service's state is unknown shows the running operation in a banner and the badge", async () => {
    await renderStatus({ props: { busy: "正在自动启动服务...", serviceStatus: null } as Partial<ViewProps> });
    expect(screen.getByTestId("busy-banner")).toHaveTextContent("正在自动启动服务...");
    expect(within(screen.getByTestId("service-row")).getByText("正在自动启动服务...")).toBeInTheDocument();
    expect(screen.queryByText("后端服务未启动")).toBeNull();
  });

  it("without a running operation shows no banner and calls the unknown state starting", async () => {
    await renderStatus({ props: { busy: "", serviceStatus: null } as Partial<ViewProps> });
    expect(screen.queryByTestId("busy-banner")).toBeNull();
    expect(within(screen.getByTestId("service-row")).getByText("正在启动服务...")).toBeInTheDocument();
  });

  it("outside the desktop shell shows no service buttons, toggles or banners", async () => {
    await renderStatus({ desktop: false });
    expect(screen.queryByText("后端服务未启动")).toBeNull();
    expect(screen.queryByText("自动检查更新")).toBeNull();
    expect(screen.queryByText("开机自启")).toBeNull();
    expect(screen.getByText("Skills")).toBeInTheDocument();
  });
});

describe("status view of a remote backend", () => {
  const REMOTE = "http://remote.test:18900";
  const running = { serviceStatus: { running: true, pid: 7, pidFile: "" }, heartbeatState: "alive" } as Partial<ViewProps>;
  const remote = { ...running, dataMode: "remote", apiBaseUrl: REMOTE, httpApiBase: REMOTE } as Partial<ViewProps>;
  const commands = { zelmorvin_service_log: () => ({ path: "", content: "", truncated: false }) };

  // what this desktop knows of its own backend, each found in local mode first
  const LOCAL_ONLY: [string, () => HTMLElement | null][] = [
    ["the local workspace folder", () => screen.queryByText("/data/w1")],
    ["the folder button", () => screen.queryByRole("button", { name: "打开文件夹" })],
    ["launch at login", () => screen.queryByText("开机自启")],
    ["the local service's PID", () => screen.queryByText("PID 7")],
    ["a restart (it starts the local service)", () => screen.queryByRole("button", { name: "重启" })],
  ];
  it.each(LOCAL_ONLY)("does not show %s as the remote's", async (_what, find) => {
    await renderStatus({ props: running, commands });
    expect(find()).not.toBeNull();
    cleanup();
    await renderStatus({ props: remote, commands });
    expect(find()).toBeNull();
    expect(within(screen.getByTestId("service-row")).getByText(REMOTE)).toBeInTheDocument();
  });

  it("asks before Stop shuts the remote server down, naming it; the local service stops without a question", async () => {
    const askConfirm = vi.fn();
    const { props } = await renderStatus({ props: { ...remote, askConfirm } as Partial<ViewProps>, commands });
    await userEvent.click(screen.getByRole("button", { name: "停止" }));
    expect(askConfirm).toHaveBeenCalledTimes(1);
    expect(askConfirm.mock.calls[0][0]).toContain(REMOTE);
    expect(props.doStopService).not.toHaveBeenCalled();
    act(() => askConfirm.mock.calls[0][1]());
    await vi.waitFor(() => expect(props.doStopService).toHaveBeenCalledWith("w1"));

    cleanup();
    const local = await renderStatus({ props: { ...running, askConfirm: vi.fn() } as Partial<ViewProps>, commands });
    await userEvent.click(screen.getByRole("button", { name: "停止" }));
    await vi.waitFor(() => expect(local.props.doStopService).toHaveBeenCalledWith("w1"));
    expect(local.props.askConfirm).not.toHaveBeenCalled();
  });
});
