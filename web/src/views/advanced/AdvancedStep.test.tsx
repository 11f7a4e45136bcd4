import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { http, HttpResponse } from "msw";
import { useState } from "react";
import { toast } from "sonner";
import { installCommands, removeCommands, type CommandShell, type CommandTable } from "../../test/commandTable";
import { serveDuringTests } from "../../test/serveDuringTests";
import type { EnvMap } from "../../api/envText";
import type { WizardStepProps } from "../../services/stepBodyProps";
import { createWorkspaceFileAccess } from "../../config/workspaceFileAccess";
import { planEnvSave } from "../../config/useEnvManager";
import { postEnvEntries } from "../../api/backendWrite";
import { runningViewProps } from "../../test/viewProps";
import type { WizardViewProps } from "../wizard/WizardView";
import { maxBackupsValue } from "./backupSettings";
import { randomPassword } from "./WebPasswordSection";

// rendered whole with its requests; a loaded machine outlasts the default time-out
vi.setConfig({ testTimeout: 20_000 });

const LOCAL = "http://127.0.0.1:18900";
const HUB = "https://zelmorvin.com/api";
// the .env's answers in turn, the last one for every later read
let envAnswers: unknown[] = [{ env: {} }];
let envReads = 0;
const envPosts: unknown[] = [];
const hubProbes: string[] = [];
const server = serveDuringTests(
  http.get(`${LOCAL}/api/system-info`, () => HttpResponse.json({ os: "Linux 6.1", zelmorvin_version: "1.27.5" })),
  http.get(`${LOCAL}/api/config/env`, () => {
    envReads += 1;
    return HttpResponse.json((envAnswers.length > 1 ? envAnswers.shift() : envAnswers[0]) as Record<string, unknown>);
  }),
  http.post(`${LOCAL}/api/config/env`, async ({ request }) => {
    envPosts.push(await request.json());
    return HttpResponse.json({});
  }),
  http.get(`${LOCAL}/api/config/extensions`, () => HttpResponse.json({ extensions: [] })),
  http.get(`${HUB}/health`, ({ request }) => {
    hubProbes.push(request.url);
    return HttpResponse.json({ ok: true });
  }),
);

afterEach(() => {
  server.resetHandlers();
  removeCommands();
  envAnswers = [{ env: {} }];
  envReads = 0;
  envPosts.length = 0;
  hubProbes.length = 0;
  toast.dismiss();
  vi.useRealTimers();
});

interface Harness {
  shell: CommandShell;
  props: WizardStepProps;
  draft: () => EnvMap;
}

async function renderStep(options: { commands?: CommandTable; env?: EnvMap; props?: Partial<WizardStepProps> } = {}): Promise<Harness> {
  const shell = installCommands({
    get_root_dir_info: () => ({ defaultRoot: "/home/u/.zelmorvin", currentRoot: "/home/u/.zelmorvin", customRoot: null }),
    get_cli_status: () => ({ registeredCommands: [], inPath: false, binDir: "/r/bin" }),
    ...options.commands,
  });
  const { initI18n } = await import("../../i18n");
  initI18n("zh");
  const { default: AdvancedStepBody } = await import("./AdvancedStepBody");
  const { PageToaster } = await import("../../platform/toast");
  let current: EnvMap = options.env ?? {};
  const base = {
    apiBaseUrl: LOCAL,
    httpApiBase: LOCAL,
    serviceRunning: false,
    shouldUseHttpApi: false,
    dataMode: "local",
    currentWorkspaceId: "w1",
    workspaces: [{ id: "w1", name: "Home", path: "/data/w1", isCurrent: true }],
    serviceStatus: { running: false, pid: null, pidFile: "" },
    platformInfo: { os: "linux", arch: "x86_64", homeDir: "/home/u", zelmorvinRootDir: "/r" },
    desktopVersion: "1.27.5",
    storeVisible: false,
    setStoreVisible: vi.fn(),
    askConfirm: vi.fn((_message: string, onConfirm: () => void) => onConfirm()),
    rootMoved: vi.fn(async () => true),
    restartService: vi.fn(async () => undefined),
    setView: vi.fn(),
    visible: true,
    ...options.props,
  };
  function Host() {
    const [envDraft, setDraft] = useState<EnvMap>(current);
    const setEnvDraft = (update: EnvMap | ((previous: EnvMap) => EnvMap)) =>
      setDraft((previous) => (current = typeof update === "function" ? update(previous) : update));
    // the draft as the wizard hands it over: the workspace's .env, read, saved through the backend
    const envRead = { owner: "w1", loaded: true, failure: null };
    const saveEnvKeys = async (keys: readonly string[]) => {
      const { entries, deleteKeys } = planEnvSave(current, keys);
      await postEnvEntries(LOCAL, entries, deleteKeys);
    };
    const env = { envDraft, setEnvDraft, setEnvWritten: setEnvDraft, saveEnvKeys, envRead, envSavable: true };
    return <AdvancedStepBody {...({ ...base, ...env } as unknown as WizardStepProps)} />;
  }
  render(
    <>
      <Host />
      <PageToaster />
    </>,
  );
  await waitFor(() => expect(shell.calls("get_root_dir_info")).toHaveLength(1));
  return { shell, props: base as unknown as WizardStepProps, draft: () => current };
}

const openSection = (title: string) => fireEvent.click(screen.getByText(title));

describe("advanced step settings", () => {
  it("external access: off for anything but 0.0.0.0, on only after the warning", async () => {
    const { props, draft } = await renderStep({ env: { API_HOST: "localhost" } });
    openSection("Web 访问");
    const external = screen.getByRole("switch", { name: "允许外部访问" });
    expect(external).toHaveAttribute("aria-checked", "false");
    fireEvent.click(external);
    expect(props.askConfirm).toHaveBeenCalledWith(expect.stringContaining("开启外部访问后"), expect.any(Function));
    expect(draft().API_HOST).toBe("0.0.0.0");
    fireEvent.click(external);
    expect(draft().API_HOST).toBe("127.0.0.1");
    expect(props.askConfirm).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["True", true],
    ["TRUE", false],
  ])("HUB_ENABLED %s in the .env sets the store switch to %s; system rows keep fixed labels", async (value, on) => {
    const { props } = await renderStep({ env: { HUB_ENABLED: value }, props: { shouldUseHttpApi: true } });
    await waitFor(() => expect(props.setStoreVisible).toHaveBeenCalledWith(on));
    openSection("系统信息");
    const rows = await screen.findByTestId("system-rows");
    expect(rows).toHaveTextContent("OSLinux 6.1");
    expect(rows).toHaveTextContent("Backend1.27.5");
    expect(rows).toHaveTextContent("Desktop1.27.5");
  });

  it("a blank platform address saves and tests the built-in default", async () => {
    const { draft } = await renderStep({ props: { shouldUseHttpApi: true } });
    openSection("Agent / 技能商店");
    await userEvent.click(screen.getByRole("button", { name: "保存" }));
    await waitFor(() => expect(envPosts).toEqual([{ entries: { HUB_API_URL: HUB }, delete_keys: [] }]));
    await userEvent.click(screen.getByRole("button", { name: "测试连接" }));
    await screen.findByText("平台连接正常");
    expect(hubProbes).toEqual([`${HUB}/health`]);
    // the draft, the page's one copy of the .env, follows what was written
    expect(draft().HUB_API_URL).toBe(HUB);
  });

  it("takes the platform address and the store switch from the one read of the .env, and saves that address", async () => {
    // a second read of the file would meet an answer without its env
    envAnswers = [{ env: { HUB_API_URL: "https://mine.example/api", HUB_ENABLED: "True" } }, {}];
    const { initI18n } = await import("../../i18n");
    initI18n("zh");
    const { default: WizardView } = await import("../wizard/WizardView");
    const setStoreVisible = vi.fn();
    const files = createWorkspaceFileAccess(() => ({ shouldUseHttpApi: true, httpApiBase: LOCAL, dataMode: "remote", currentWorkspaceId: null }));
    const props = runningViewProps(LOCAL, { platformInfo: { os: "web", arch: "", homeDir: "", zelmorvinRootDir: "" }, storeVisible: false, setStoreVisible });
    render(<WizardView {...({ ...props, ...files, step: "advanced" } as unknown as WizardViewProps)} />);
    fireEvent.click(await screen.findByText("Agent / 技能商店"));
    expect(screen.getByRole("textbox", { name: "Agent / 技能商店" })).toHaveValue("https://mine.example/api");
    expect(setStoreVisible).toHaveBeenCalledWith(true);
    await userEvent.click(screen.getByRole("button", { name: "保存" }));
    await waitFor(() => expect(envPosts).toEqual([{ entries: { HUB_API_URL: "https://mine.example/api" }, delete_keys: [] }]));
    expect(envReads).toBe(1);
  });

  it("with no current workspace the paths use the workspace \"default\" and the diagnostic export is off", async () => {
    await renderStep({
      props: {
        currentWorkspaceId: null,
        workspaces: [
          { id: "w1", name: "Home", path: "/data/w1", isCurrent: false },
          { id: "default", name: "Default", path: "/data/default", isCurrent: false },
        ],
      },
    });
    expect(screen.getByRole("button", { name: "导出诊断包" })).toBeDisabled();
    openSection("工作区路径");
    expect(screen.getByText("/data/default/logs")).toBeInTheDocument();
  });

  it("exports the diagnostic bundle to the chosen path and reveals it", async () => {
    const { shell } = await renderStep({
      commands: {
        "plugin:dialog|save": () => "/home/u/Downloads/diag.zip",
        export_diagnostic_bundle: (payload) => payload.destPath,
        show_item_in_folder: () => null,
      },
    });
    await userEvent.click(screen.getByRole("button", { name: "导出诊断包" }));
    await screen.findByText("诊断包已导出至：/home/u/Downloads/diag.zip");
    const options = shell.calls("plugin:dialog|save")[0].payload.options as { defaultPath: string };
    expect(options.defaultPath).toMatch(/^\/home\/u\/Downloads\/zelmorvin-diagnostic-\d+\.zip$/);
    expect(shell.calls("export_diagnostic_bundle")[0].payload).toEqual({
      workspaceId: "w1",
      systemInfoJson: null,
      destPath: "/home/u/Downloads/diag.zip",
    });
    await waitFor(() => expect(shell.calls("show_item_in_folder")).toHaveLength(1));
  });
});

describe("extensions", () => {
  it.each([
    ["a list of nothing usable", () => HttpResponse.json({ extensions: [null] })],
    ["a list that is an object", () => HttpResponse.json({ extensions: { id: "x" } })],
    ["an error page", () => new HttpResponse("<html>boom</html>", { status: 500 })],
  ])("shows %s as a detection failure with Retry, and reads again", async (_name, answer) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    let calls = 0;
    server.use(
      http.get(`${LOCAL}/api/config/extensions`, () => {
        calls += 1;
        return calls === 1 ? answer() : HttpResponse.json({ extensions: [{ id: "cli", name: "Open CLI", category: "Web", installed: true }] });
      }),
    );
    await renderStep({ props: { shouldUseHttpApi: true } });
    const panel = await screen.findByTestId("extensions-panel");
    const failure = await within(panel).findByRole("alert");
    expect(failure).toHaveTextContent("检测失败");
    fireEvent.click(within(failure).getByRole("button"));
    expect(await within(panel).findByText("Open CLI")).toBeInTheDocument();
  });
});

describe("backups", () => {
  it.each([
    ["", "5"],
    ["0", "5"],
    ["abc", "5"],
    ["-3", "1"],
    ["7", "7"],
    ["250", "250"],
  ])("keep count %j stores %s", (typed, stored) => expect(maxBackupsValue(typed)).toBe(stored));


  it("choosing custom while the value is a preset changes nothing", async () => {
    const { draft } = await renderStep({ env: { BACKUP_ENABLED: "true", BACKUP_CRON: "0 2 * * 0" } });
    openSection("定时备份");
    const choice = screen.getByDisplayValue("每周日 2:00");
    fireEvent.change(choice, { target: { value: "custom" } });
    expect(draft().BACKUP_CRON).toBe("0 2 * * 0");
    fireEvent.change(choice, { target: { value: "daily" } });
    expect(draft().BACKUP_CRON).toBe("0 2 * * *");
  });

  it("without a backup folder asks for one first and keeps it even when the backup fails", async () => {
    const { shell, draft } = await renderStep({
      commands: {
        "plugin:dialog|open": () => "/backups",
        export_workspace_backup: () => {
          throw new Error("Backend returned 500: disk full");
        },
      },
    });
    openSection("手动备份与恢复");
    await userEvent.click(screen.getByRole("button", { name: "立即备份" }));
    await screen.findByText("Backend returned 500: disk full");
    expect(draft().BACKUP_PATH).toBe("/backups");
    expect(shell.calls("export_workspace_backup")[0].payload).toEqual({
      workspaceId: "w1",
      outputDir: "/backups",
      includeUserdata: true,
      includeMedia: false,
      apiPort: 18900,
    });
  });

  it("restores a chosen archive after the confirmation and reports the files restored", async () => {
    const { shell, props } = await renderStep({
      commands: {
        "plugin:dialog|open": () => "/backups/b.zip",
        import_workspace_backup: () => ({ restored_count: 12, status: "ok" }),
      },
    });
    openSection("手动备份与恢复");
    await userEvent.click(screen.getByRole("button", { name: "从备份恢复" }));
    await screen.findByText("已恢复 12 个文件，建议重启服务以加载新数据");
    expect(props.askConfirm).toHaveBeenCalledWith("导入备份将覆盖当前工作区数据，确定继续？", expect.any(Function));
    expect(shell.calls("import_workspace_backup")[0].payload).toEqual({ workspaceId: "w1", zipPath: "/backups/b.zip", apiPort: 18900 });
    const options = shell.calls("plugin:dialog|open")[0].payload.options as { filters: unknown };
    expect(options.filters).toEqual([{ name: "Backup", extensions: ["zip"] }]);
    expect(props.restartService).not.toHaveBeenCalled();
  });
});

describe("a restore that skipped entries", () => {
  const names = (count: number) => Array.from({ length: count }, (_, i) => ({ name: `memory/m${i}.json`, reason: "unsafe path" }));
  it.each([
    {
      name: "two named entries",
      answer: { status: "partial", restored_count: 5, skipped: [{ name: "../etc/passwd", reason: "outside the workspace" }, { name: "db.sqlite" }], skipped_count: 2 },
      heading: "已恢复 5 个文件，但有 2 项未能恢复，建议重启服务以加载已恢复的数据",
      listed: ["../etc/passwd — outside the workspace", "db.sqlite"],
      more: null,
    },
    {
      name: "the first hundred of 130",
      answer: { status: "partial", restored_count: 3, skipped: names(100), skipped_count: 130 },
      heading: "已恢复 3 个文件，但有 130 项未能恢复，建议重启服务以加载已恢复的数据",
      listed: ["memory/m0.json — unsafe path", "memory/m99.json — unsafe path"],
      more: "另有 30 项未列出",
    },
    {
      name: "a count without a list",
      answer: { status: "partial", restored_count: 0, skipped_count: 4 },
      heading: "已恢复 0 个文件，但有 4 项未能恢复，建议重启服务以加载已恢复的数据",
      listed: [],
      more: "另有 4 项未列出",
    },
  ])("($name) is a warning with the skipped names, never the success message", async ({ answer, heading, listed, more }) => {
    await renderStep({
      commands: { "plugin:dialog|open": () => "/backups/b.zip", import_workspace_backup: () => answer },
    });
    openSection("手动备份与恢复");
    await userEvent.click(screen.getByRole("button", { name: "从备份恢复" }));
    const warning = await screen.findByTestId("restore-partial");
    expect(warning).toHaveAttribute("role", "alert");
    expect(within(warning).getByText(heading)).toBeInTheDocument();
    const items = within(warning).queryAllByRole("listitem").map((item) => item.textContent);
    for (const line of listed) expect(items).toContain(line);
    expect(items).toHaveLength(answer.skipped?.length ?? 0);
    if (more) expect(within(warning).getByText(more)).toBeInTheDocument();
    else expect(within(warning).queryByText(/另有/)).toBeNull();
    expect(screen.queryByText(/已恢复 \d+ 个文件，建议重启服务/)).toBeNull();
  });
});

describe("data-root move", () => {
  const preflight = (canMigrate: boolean, reason: string) => ({
    sourcePath: "/home/u/.zelmorvin",
    sourceSizeMb: 12.34,
    targetPath: "/mnt/data",
    targetFreeMb: 2048,
    entries: [
      { name: "workspaces", sizeMb: 12, existsAtTarget: true, isDir: true },
      { name: "state.json", sizeMb: 0.01, existsAtTarget: false, isDir: false },
    ],
    canMigrate,
    reason,
  });

  it("drops the check's result when the target changes; a move refreshes and restarts in that order", async () => {
    const order: string[] = [];
    const { shell, props } = await renderStep({
      commands: {
        preflight_migrate_root: () => preflight(true, "目标路径已存在部分数据，已有数据将被跳过"),
        set_custom_root_dir: (payload) => {
          order.push("move");
          return { defaultRoot: "/home/u/.zelmorvin", currentRoot: String(payload.path), customRoot: String(payload.path) };
        },
      },
      props: {
        rootMoved: vi.fn(async () => order.push("refresh") > 0),
        restartService: vi.fn(async () => void order.push("restart")),
      },
    });
    openSection("数据目录迁移");
    const field = screen.getByRole("textbox", { name: "目标路径" });
    fireEvent.change(field, { target: { value: " /mnt/data " } });
    await userEvent.click(screen.getByRole("button", { name: "检查" }));
    const box = await screen.findByTestId("migrate-preflight");
    expect(box).toHaveTextContent("12.3 MiB");
    expect(box).toHaveTextContent("2 GiB");
    // A file below 1 MiB does not read "0".
    expect(box).toHaveTextContent("10.2 KiB");
    expect(box).toHaveTextContent("📁 workspaces (目标已存在，将跳过)");
    expect(shell.calls("preflight_migrate_root")[0].payload).toEqual({ targetPath: "/mnt/data" });
    fireEvent.change(field, { target: { value: " /mnt/datax" } });
    expect(screen.queryByTestId("migrate-preflight")).toBeNull();
    expect(screen.getByRole("button", { name: "开始迁移" })).toBeDisabled();

    fireEvent.change(field, { target: { value: "/mnt/data" } });
    await userEvent.click(screen.getByRole("button", { name: "检查" }));
    await userEvent.click(await screen.findByRole("button", { name: "开始迁移" }));
    await screen.findByText("数据已迁移到 /mnt/data，正在重启服务");
    expect(props.askConfirm).toHaveBeenCalledWith(expect.stringContaining("/home/u/.zelmorvin\n迁移到\n/mnt/data"), expect.any(Function));
    expect(shell.calls("set_custom_root_dir")[0].payload).toEqual({ path: "/mnt/data", migrate: true });
    await waitFor(() => expect(order).toEqual(["move", "refresh", "restart"]));
    // the page is told where the program now is: a move back to the root it holds is no unread root
    expect(props.rootMoved).toHaveBeenCalledWith(expect.any(Function), "/mnt/data");
    expect(await screen.findByRole("button", { name: "恢复默认路径" })).toBeInTheDocument();
  });

  const keptReason = "目标目录中已有 workspaces，迁移后使用目标目录中的；此处的未复制，已保留";
  it.each([
    ["a list of what stayed", [{ path: "/home/u/.zelmorvin/workspaces", reason: keptReason }]],
    ["a list it cannot read", "not a list"],
  ])("says what a move left in the old folder and where; with %s the move is still done", async (_case, answerKept) => {
    await renderStep({
      commands: {
        preflight_migrate_root: () => preflight(true, ""),
        set_custom_root_dir: () => ({ defaultRoot: "/home/u/.zelmorvin", currentRoot: "/mnt/data", customRoot: "/mnt/data", removed: [], kept: answerKept }),
      },
    });
    openSection("数据目录迁移");
    fireEvent.change(screen.getByRole("textbox", { name: "目标路径" }), { target: { value: "/mnt/data" } });
    await userEvent.click(screen.getByRole("button", { name: "检查" }));
    await userEvent.click(await screen.findByRole("button", { name: "开始迁移" }));
    await screen.findByText("数据已迁移到 /mnt/data，正在重启服务");
    if (Array.isArray(answerKept)) {
      expect(await screen.findByText(/以下内容留在原处/)).toHaveTextContent(`/home/u/.zelmorvin/workspaces: ${keptReason}`);
    } else {
      expect(screen.queryByText(/以下内容留在原处/)).toBeNull();
    }
  });

  it("tells a move into a place the page cannot read once: where the data is, what moved, what cannot be read", async () => {
    const reason = "无法读写锁文件 /mnt/data/root_lease_gate.lock（Permission denied (os error 13)）";
    const staging = { path: "/mnt/data/.zelmorvin_move_staging", reason: "无法读取所在目录 /mnt/data（Permission denied (os error 13)），未能删除，已保留" };
    const { props } = await renderStep({
      commands: {
        preflight_migrate_root: () => preflight(true, ""),
        set_custom_root_dir: () => ({ defaultRoot: "/home/u/.zelmorvin", currentRoot: "/mnt/data", customRoot: "/mnt/data", moved: ["workspaces", "state.json"], removed: [], kept: [staging] }),
      },
      props: {
        rootMoved: vi.fn(async (told?: string | ((reason: string) => void)) => {
          if (typeof told === "function") told(reason);
          return false;
        }),
      },
    });
    openSection("数据目录迁移");
    fireEvent.change(screen.getByRole("textbox", { name: "目标路径" }), { target: { value: "/mnt/data" } });
    await userEvent.click(screen.getByRole("button", { name: "检查" }));
    await userEvent.click(await screen.findByRole("button", { name: "开始迁移" }));
    const title = await screen.findByText("数据已迁移到 /mnt/data，但无法读取该位置，服务未重启");
    const toastBox = title.closest("[data-sonner-toast]") as HTMLElement;
    expect(toastBox).toHaveTextContent(`无法读取：${reason}`);
    expect(toastBox).toHaveTextContent("已迁移：workspaces, state.json");
    expect(toastBox).toHaveTextContent(`${staging.path}: ${staging.reason}`);
    // the loading toast gone, this is the only one
    await waitFor(() => expect(document.querySelectorAll("[data-sonner-toast]")).toHaveLength(1));
    expect(screen.queryByText(/正在重启服务/)).toBeNull();
    expect(props.restartService).not.toHaveBeenCalled();
  });

  it("says which shell profiles the move's registration changed at the new root", async () => {
    const registration = "命令行注册已在此数据目录重新进行，shell 配置文件: 已更改 /home/u/.zshrc; 已更改 /home/u/.bashrc";
    await renderStep({
      commands: {
        preflight_migrate_root: () => preflight(true, ""),
        set_custom_root_dir: () => ({ defaultRoot: "/home/u/.zelmorvin", currentRoot: "/mnt/data", customRoot: "/mnt/data", removed: [], kept: [], registration }),
      },
    });
    openSection("数据目录迁移");
    fireEvent.change(screen.getByRole("textbox", { name: "目标路径" }), { target: { value: "/mnt/data" } });
    await userEvent.click(screen.getByRole("button", { name: "检查" }));
    await userEvent.click(await screen.findByRole("button", { name: "开始迁移" }));
    await screen.findByText("数据已迁移到 /mnt/data，正在重启服务");
    expect(await screen.findByText(registration)).toBeInTheDocument();
  });

  it("shows a refused move with its reason and keeps Start off", async () => {
    await renderStep({
      commands: {
        preflight_migrate_root: () => ({ ...preflight(false, "目标路径与当前路径相同"), entries: [], sourceSizeMb: 0, targetFreeMb: 0 }),
      },
    });
    openSection("数据目录迁移");
    fireEvent.change(screen.getByRole("textbox", { name: "目标路径" }), { target: { value: "/home/u/.zelmorvin" } });
    await userEvent.click(screen.getByRole("button", { name: "检查" }));
    expect(await screen.findByTestId("migrate-reason")).toHaveTextContent("目标路径与当前路径相同");
    expect(screen.getByTestId("migrate-preflight")).toHaveTextContent("0 B");
    expect(screen.getByRole("button", { name: "开始迁移" })).toBeDisabled();
    expect(screen.queryByRole("button", { name: "恢复默认路径" })).toBeNull();
  });
});

describe("while the App is busy", () => {
  it("holds every control that changes data or the service until the start or stop ends", async () => {
    await renderStep({ props: { busy: "正在启动服务..." } as Partial<WizardStepProps> });
    for (const title of ["Agent / 技能商店", "手动备份与恢复", "数据目录迁移", "系统信息", "恢复出厂设置"]) openSection(title);
    expect(screen.getByRole("button", { name: "保存" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "立即备份" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "从备份恢复" })).toBeDisabled();
    expect(screen.getByPlaceholderText("输入新的数据目录（绝对路径）")).toBeDisabled();
    expect(screen.getByRole("button", { name: "导出诊断包" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "恢复出厂设置" })).toBeDisabled();
  });
});

describe("factory reset", () => {
  it("needs exactly RESET typed", async () => {
    await renderStep();
    openSection("恢复出厂设置");
    await userEvent.click(screen.getByRole("button", { name: "恢复出厂设置" }));
    const dialog = screen.getByRole("dialog");
    const field = within(dialog).getByPlaceholderText("RESET");
    const confirm = within(dialog).getByRole("button", { name: "确认重置" });
    for (const text of ["reset", "RESET "]) {
      fireEvent.change(field, { target: { value: text } });
      expect(confirm).toBeDisabled();
    }
    fireEvent.change(field, { target: { value: "RESET" } });
    expect(confirm).toBeEnabled();
  });

  it("on success clears the page's storage and goes to the onboarding 1.5 s later", async () => {
    const { props } = await renderStep({ commands: { factory_reset: () => "已清理: workspaces, venv (已停止 2 个进程)" } });
    localStorage.setItem("zelmorvin_servers", "[]");
    openSection("恢复出厂设置");
    await userEvent.click(screen.getByRole("button", { name: "恢复出厂设置" }));
    fireEvent.change(screen.getByPlaceholderText("RESET"), { target: { value: "RESET" } });
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    fireEvent.click(screen.getByRole("button", { name: "确认重置" }));
    await vi.waitFor(() => expect(localStorage.length).toBe(0));
    expect(screen.getByText("已清理: workspaces, venv (已停止 2 个进程)")).toBeInTheDocument();
    expect(props.setView).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(1500));
    expect(props.setView).toHaveBeenCalledWith("onboarding");
  });

  it("a failed reset shows the shell's text and keeps the storage", async () => {
    const { props } = await renderStep({
      commands: {
        factory_reset: () => {
          throw new Error("部分重置失败: venv: busy (已清理: logs)");
        },
      },
    });
    localStorage.setItem("zelmorvin_servers", "[]");
    openSection("恢复出厂设置");
    await userEvent.click(screen.getByRole("button", { name: "恢复出厂设置" }));
    fireEvent.change(screen.getByPlaceholderText("RESET"), { target: { value: "RESET" } });
    fireEvent.click(screen.getByRole("button", { name: "确认重置" }));
    await screen.findByText("部分重置失败: venv: busy (已清理: logs)");
    expect(localStorage.getItem("zelmorvin_servers")).toBe("[]");
    expect(props.setView).not.toHaveBeenCalled();
  });
});

describe("web password", () => {
  it("draws 16 characters from the unambiguous alphabet", () => {
    for (let i = 0; i < 20; i += 1) expect(randomPassword()).toMatch(/^[A-HJKMNP-Za-hjkmnp-z2-9]{16}$/);
  });
});
