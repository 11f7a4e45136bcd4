import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { i18n, initI18n } from "../i18n";
import type { SavedEndpoint } from "../api/endpointFile";
import { retryTaskIds, runSetup, type SetupHooks, type SetupInputs } from "./setupRun";
import type { SetupTask } from "./setupTasks";

initI18n("zh");
const t = (key: string, options?: Record<string, unknown>) => i18n.t(key, options);

const endpoint = (name: string, keyEnv: string): SavedEndpoint => ({
  name,
  provider: "openai",
  api_type: "openai",
  base_url: "https://api.example.com/v1",
  api_key_env: keyEnv,
  model: "gpt-4o",
  priority: 1,
  max_tokens: 0,
  context_window: 200000,
  timeout: 180,
  rpm_limit: 0,
  capabilities: ["text"],
  enabled: true,
  note: null,
});

const FILE_BEFORE = {
  _doc: "template notes",
  endpoints: [{ name: "main", model: "old", custom_field: 7 }],
  compiler_endpoints: [{ name: "comp-file", model: "mini" }],
  settings: { retry: 3 },
};

type Table = Record<string, (payload: Record<string, unknown>) => unknown>;

function baseTable(written: string[]): Table {
  return {
    start_onboarding_log: () => "/r/logs/onboarding-x.log",
    append_onboarding_log: () => null,
    append_onboarding_log_lines: () => null,
    list_workspaces: () => [],
    create_workspace: () => null,
    set_current_workspace: () => null,
    workspace_read_file: () => written.at(-1) ?? JSON.stringify(FILE_BEFORE),
    workspace_write_file: (payload) => {
      written.push(String(payload.content));
      return null;
    },
    check_backend_availability: () => ({ bundled: true, venvReady: false, exePath: "/x", bundledChecked: "/b", venvChecked: "/v" }),
    detect_python: () => [{ command: ["/py"], versionText: "3.11", isUsable: true }],
    create_venv: () => "ok",
    pip_install: () => "log",
    register_cli: () => "CLI 命令已注册: zelmorvin, zv (已添加到 PATH)",
    autostart_set_enabled: () => null,
    zelmorvin_service_start: () => ({ running: true, pid: 1, pidFile: "" }),
    workspace_update_env: () => null,
  };
}

interface Harness {
  table: Table;
  calls: { cmd: string; payload: Record<string, unknown> }[];
  written: string[];
  posts: { url: string; body: unknown }[];
  tasks: () => SetupTask[];
  task: (id: string) => SetupTask | undefined;
  lines: string[];
  logFile: () => string[];
  hooks: SetupHooks;
  /** Answers of the health probes in order; null after the list ends. */
  health: (boolean | null)[];
  postAnswer: (url: string) => unknown;
}

function harness(): Harness {
  const written: string[] = [];
  const calls: Harness["calls"] = [];
  const lines: string[] = [];
  let tasks: SetupTask[] = [];
  const h: Harness = {
    table: baseTable(written),
    calls,
    written,
    posts: [],
    tasks: () => tasks,
    task: (id) => tasks.find((task) => task.id === id),
    lines,
    health: [],
    postAnswer: () => ({ status: "ok" }),
    logFile: () =>
      calls.flatMap((call) =>
        call.cmd === "append_onboarding_log"
          ? [String(call.payload.line)]
          : call.cmd === "append_onboarding_log_lines"
            ? (call.payload.lines as string[])
            : [],
      ),
    hooks: {
      t,
      invoke: (async (cmd: string, payload: Record<string, unknown> = {}) => {
        calls.push({ cmd, payload });
        const handler = h.table[cmd];
        if (!handler) throw new Error(`Command ${cmd} not found`);
        return handler(payload);
      }) as SetupHooks["invoke"],
      probe: async () => (h.health.shift() ? {} : null),
      postForAnswer: async (url, body) => {
        h.posts.push({ url, body });
        return h.postAnswer(url);
      },
      sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
      now: () => new Date(2026, 0, 2, 3, 4, 5),
      setTasks: (next) => {
        tasks = next;
      },
      addLine: (message) => lines.push(message),
      onWorkspaceChosen: vi.fn(),
      onServiceUp: vi.fn(),
      onAutostartEnabled: vi.fn(),
    },
  };
  return h;
}

function inputs(overrides: Partial<SetupInputs> = {}): SetupInputs {
  return {
    lists: { endpoints: [endpoint("main", "OPENAI_API_KEY")], compiler_endpoints: [], stt_endpoints: [] },
    envDraft: { OPENAI_API_KEY: "sk-secret-1", TELEGRAM_BOT_TOKEN: "tg-secret-2", FEISHU_APP_ID: " " },
    channelKeys: ["TELEGRAM_ENABLED", "TELEGRAM_BOT_TOKEN", "FEISHU_APP_ID"],
    options: { registerFull: true, registerShort: true, addToPath: true, autostart: true },
    currentWorkspaceId: null,
    createdWorkspaceId: null,
    workspaceCount: 0,
    venvDir: "/r/venv",
    httpApiBase: "http://127.0.0.1:18900",
    ...overrides,
  };
}

async function run(h: Harness, input = inputs()) {
  const done = runSetup(input, h.hooks);
  await vi.runAllTimersAsync();
  return done;
}

const INCOMPLETE = "⚠ 配置未完成：部分步骤失败。可在下一页重试，或稍后在「状态」页安装并启动后端。";

const fail = (text: string) => () => {
  throw new Error(text);
};

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("setup run, one failing task at a time", () => {
  it.each([
    { failing: "list_workspaces", row: "workspace", stops: true, hadErrors: true },
    { failing: "workspace_write_file", row: "llm-config", stops: true, hadErrors: true },
    { failing: "check_backend_availability", row: "backend-check", stops: false, hadErrors: true },
    { failing: "register_cli", row: "cli", stops: false, hadErrors: false },
    { failing: "autostart_set_enabled", row: "autostart", stops: false, hadErrors: false },
    { failing: "zelmorvin_service_start", row: "service-start", stops: false, hadErrors: true },
    { failing: "workspace_update_env", row: "env-save", stops: false, hadErrors: true },
  ])("$failing fails: row $row shows the error, the run stops: $stops", async ({ failing, row, stops, hadErrors }) => {
    const h = harness();
    h.table[failing] = fail(`${failing} broke`);
    const outcome = await run(h);
    expect(h.task(row)).toMatchObject({ status: "error", detail: `${failing} broke` });
    expect(h.tasks().filter((task) => task.status === "running")).toEqual([]);
    expect(outcome.hadErrors).toBe(hadErrors);
    const reachedEnv = h.calls.some((call) => call.cmd === "workspace_update_env");
    expect(reachedEnv).toBe(!stops);
    if (stops) {
      expect(h.lines).toContain(`配置过程出错: ${failing} broke`);
      expect(h.tasks().filter((task) => task.status === "pending").length).toBeGreaterThan(0);
    } else {
      expect(h.lines).toContain(hadErrors ? INCOMPLETE : "✓ 配置完成");
      expect(h.lines).not.toContain(hadErrors ? "✓ 配置完成" : INCOMPLETE);
    }
    expect(h.lines.at(-1)).toBe("安装日志已保存至: /r/logs/onboarding-x.log");
  });

  it.each<{ command: string; result: unknown; row: string; installs?: boolean }>([
    { command: "list_workspaces", result: { workspaces: [] }, row: "workspace" },
    { command: "list_workspaces", result: "default", row: "workspace" },
    { command: "check_backend_availability", result: "yes", row: "backend-check" },
    { command: "check_backend_availability", result: { bundled: "true", venvReady: false }, row: "backend-check" },
    { command: "detect_python", result: { command: "/py" }, row: "backend-check", installs: true },
    { command: "detect_python", result: [{ command: "/py", versionText: "3.11" }], row: "backend-check", installs: true },
    { command: "register_cli", result: { ok: true }, row: "cli" },
  ])("$command answering $result fails row $row like a failed command, never read as something else", async ({ command, result, row, installs }) => {
    const h = harness();
    if (installs) h.table.check_backend_availability = () => ({ bundled: false, venvReady: false, exePath: "", bundledChecked: "", venvChecked: "" });
    h.table[command] = () => result;
    await run(h);
    expect(h.task(row)).toMatchObject({ status: "error", detail: expect.stringContaining(`Unexpected answer from ${command}`) });
    if (command === "list_workspaces") expect(h.calls.some((call) => call.cmd === "create_workspace")).toBe(false);
    if (installs) expect(h.calls.some((call) => call.cmd === "create_venv")).toBe(false);
  });

  it("a log path that is not text leaves the run without its log file", async () => {
    const h = harness();
    h.table.start_onboarding_log = () => ({ path: "/r/logs/x.log" });
    const outcome = await run(h);
    expect(outcome.logPath).toBeNull();
    expect(h.calls.some((call) => call.cmd.startsWith("append_onboarding_log"))).toBe(false);
  });

  it("a failed backend install skips the service start and its wait with the reason instead of starting nothing", async () => {
    const h = harness();
    h.table.check_backend_availability = () => ({ bundled: false, venvReady: false, exePath: "", bundledChecked: "/b", venvChecked: "/v" });
    h.table.pip_install = fail("pip install failed: exit code 1");
    const outcome = await run(h);
    expect(h.task("backend-check")).toMatchObject({ status: "error" });
    expect(h.task("service-start")).toMatchObject({ status: "skipped", detail: t("onboarding.progress.skippedNoBackend") });
    expect(h.task("http-wait")).toMatchObject({ status: "skipped", detail: t("onboarding.progress.skippedNoBackend") });
    expect(h.calls.map((call) => call.cmd)).not.toContain("zelmorvin_service_start");
    expect(outcome.hadErrors).toBe(true);
    expect(h.lines).toContain(INCOMPLETE);
    expect(h.lines).not.toContain("✓ 配置完成");
  });

  // pip's own words when the index is out of reach (its retry warnings name the cause)
  const pipFailure = (cause: string) =>
    "pip install failed: exit status: 1\n\n--- output tail ---\n=== pip install ===\n" +
    `WARNING: Retrying (Retry(total=0, connect=None, read=None, redirect=None, status=None)) after connection broken by '${cause}': /pypi/simple/zelmorvin/\n` +
    "ERROR: Could not find a version that satisfies the requirement zelmorvin (from versions: none)\n" +
    "ERROR: No matching distribution found for zelmorvin\n";
  const UNREACHABLE = "无法连接软件包索引：请检查网络连接，或检查软件包索引地址是否正确。";

  it.each([
    ["no name resolution", "NewConnectionError('<HTTPSConnection object>: Failed to establish a new connection: [Errno -3] Temporary failure in name resolution')"],
    ["an unknown host", "NewConnectionError('<HTTPSConnection object>: Failed to establish a new connection: [Errno -2] Name or service not known')"],
    ["a refused connection", "NewConnectionError('<HTTPConnection object>: Failed to establish a new connection: [Errno 111] Connection refused')"],
    ["no route", "NewConnectionError('<HTTPSConnection object>: Failed to establish a new connection: [Errno 101] Network is unreachable')"],
    ["a time-out", "ConnectTimeoutError(<HTTPSConnection object>, 'Connection to mirrors.example timed out. (connect timeout=15)')"],
    ["a proxy that does not answer", "ProxyError('Cannot connect to proxy.', OSError('Tunnel connection failed: 503'))"],
  ])("an index out of reach (%s) is said first in plain words, with pip's tail below", async (_case, cause) => {
    const h = harness();
    h.table.check_backend_availability = () => ({ bundled: false, venvReady: false, exePath: "", bundledChecked: "/b", venvChecked: "/v" });
    h.table.pip_install = fail(pipFailure(cause));
    await run(h);
    expect(h.task("backend-check")).toMatchObject({ status: "error", detail: UNREACHABLE, reason: pipFailure(cause) });
    const line = h.lines.find((entry) => entry.startsWith("⚠ 后端环境检查失败: "));
    expect(line).toBe(`⚠ 后端环境检查失败: ${UNREACHABLE}\n${pipFailure(cause)}`);
    expect(h.logFile().some((entry) => entry.includes(`[任务] 检查后端环境: error - ${UNREACHABLE}\n`))).toBe(true);
  });

  it("a failure that is not about reaching the index keeps pip's own words", async () => {
    const h = harness();
    h.table.check_backend_availability = () => ({ bundled: false, venvReady: false, exePath: "", bundledChecked: "/b", venvChecked: "/v" });
    const text = "pip install failed: exit status: 1\n\n--- output tail ---\nERROR: No matching distribution found for zelmorvin==9.9";
    h.table.pip_install = fail(text);
    await run(h);
    expect(h.task("backend-check")).toMatchObject({ status: "error", detail: text.slice(0, 120), reason: text });
    expect(h.lines).toContain(`⚠ 后端环境检查失败: ${text}`);
  });

  it("a save the backend refuses fails the endpoint row; the keys are still saved", async () => {
    const h = harness();
    h.health = [true];
    h.postAnswer = (url) => (url.endsWith("save-endpoint") ? { status: "error", error: "invalid base_url" } : {});
    const outcome = await run(h);
    expect(h.task("llm-config")).toMatchObject({ status: "error", detail: "invalid base_url" });
    expect(h.task("env-save")).toMatchObject({ status: "done", detail: "1 项" });
    expect(outcome.hadErrors).toBe(true);
  });

  it.each<[string, unknown, string]>([
    ["a conflict without words", { status: "conflict" }, "llm.configConflict"],
    ["an error without words", { status: "error" }, "load.refused"],
    ["an error whose words are a status line", { status: "error", error: "HTTP/1.1 500 Internal Server Error" }, "load.refused"],
  ])("a save the backend refuses with %s is told in the user's words", async (_name, answer, key) => {
    const h = harness();
    h.health = [true];
    h.postAnswer = (url) => (url.endsWith("save-endpoint") ? answer : {});
    await run(h);
    expect(h.task("llm-config")).toMatchObject({ status: "error", detail: t(key) });
  });

  it("a long service error is cut on the row and in the log file, whole in the progress lines", async () => {
    const h = harness();
    const error = "x".repeat(300);
    h.table.zelmorvin_service_start = fail(error);
    await run(h);
    expect(h.task("service-start")!.detail).toHaveLength(120);
    expect(h.task("http-wait")).toMatchObject({ status: "skipped", detail: "服务启动失败" });
    expect(h.logFile()).toContain(`[03:04:05] [任务] 启动后端服务: error - ${"x".repeat(200)}`);
    expect(h.lines).toContain("--- 详细错误信息 ---");
    expect(h.lines).toContain(error);
  });
});

describe("setup run paths", () => {
  it("a backend answering at the third attempt: waited 6s, endpoints and keys through its API", async () => {
    const h = harness();
    h.health = [false, false, false, true];
    await run(h, inputs({ lists: { endpoints: [endpoint("main", "OPENAI_API_KEY")], compiler_endpoints: [endpoint("c", "")], stt_endpoints: [] } }));
    expect(h.task("http-wait")).toMatchObject({ status: "done", detail: "6s" });
    expect(h.posts.map((post) => post.url.replace("http://127.0.0.1:18900", ""))).toEqual([
      "/api/config/save-endpoint",
      "/api/config/save-endpoint",
      "/api/config/env",
    ]);
    expect(h.posts[0].body).toMatchObject({ api_key: "sk-secret-1", endpoint_type: "endpoints" });
    expect(h.posts[1].body).toMatchObject({ api_key: null, endpoint_type: "compiler_endpoints" });
    expect(h.posts[2].body).toEqual({ entries: { TELEGRAM_BOT_TOKEN: "tg-secret-2" } });
    expect(h.task("llm-config")).toMatchObject({ status: "done", detail: "2 个端点" });
    expect(h.hooks.onServiceUp).toHaveBeenCalledTimes(1);
  });

  it("a backend that never answers: timeout after 40 s, the file is written keeping its other keys", async () => {
    const h = harness();
    const outcome = await run(h);
    expect(h.task("http-wait")).toMatchObject({ status: "error", detail: "超时" });
    expect(h.lines.filter((line) => line.startsWith("仍在等待"))).toEqual([
      "仍在等待 HTTP 服务启动... (10s)",
      "仍在等待 HTTP 服务启动... (20s)",
      "仍在等待 HTTP 服务启动... (30s)",
      "仍在等待 HTTP 服务启动... (40s)",
    ]);
    const file = JSON.parse(h.written.at(-1)!);
    expect(file._doc).toBe("template notes");
    expect(file.settings).toEqual({ retry: 3 });
    expect(file.compiler_endpoints).toEqual([]);
    const { note: _note, ...stored } = endpoint("main", "OPENAI_API_KEY");
    expect(file.endpoints).toEqual([{ custom_field: 7, ...stored }]);
    expect(h.calls.find((call) => call.cmd === "workspace_update_env")!.payload).toEqual({
      workspaceId: "default",
      entries: [
        { key: "TELEGRAM_BOT_TOKEN", value: "tg-secret-2" },
        { key: "OPENAI_API_KEY", value: "sk-secret-1" },
      ],
    });
    expect(outcome.hadErrors).toBe(false);
  });

  it("the early write keeps the other lists the file had", async () => {
    const h = harness();
    await run(h);
    expect(JSON.parse(h.written[0]).compiler_endpoints).toEqual(FILE_BEFORE.compiler_endpoints);
  });

  it("skipping the endpoints: no endpoint write or save, channel keys still stored; no cli row without commands", async () => {
    const h = harness();
    h.health = [true];
    await run(
      h,
      inputs({
        lists: { endpoints: [], compiler_endpoints: [], stt_endpoints: [] },
        options: { registerFull: false, registerShort: false, addToPath: true, autostart: true },
        currentWorkspaceId: "w1",
        workspaceCount: 1,
      }),
    );
    expect(h.tasks().map((task) => [task.id, task.status])).toEqual([
      ["workspace", "done"],
      ["backend-check", "done"],
      ["autostart", "done"],
      ["service-start", "done"],
      ["http-wait", "done"],
      ["llm-config", "skipped"],
      ["env-save", "done"],
    ]);
    expect(h.written).toEqual([]);
    expect(h.calls.map((call) => call.cmd)).not.toContain("register_cli");
    expect(h.calls.map((call) => call.cmd)).not.toContain("list_workspaces");
    expect(h.posts.map((post) => post.body)).toEqual([{ entries: { TELEGRAM_BOT_TOKEN: "tg-secret-2" } }]);
  });

  it("no backend: creates the environment and installs the package, then the row is done", async () => {
    const h = harness();
    h.table.check_backend_availability = () => ({ bundled: false, venvReady: false, exePath: "", bundledChecked: "/b", venvChecked: "/v" });
    await run(h);
    const order = h.calls.map((call) => call.cmd).filter((cmd) => ["detect_python", "create_venv", "pip_install"].includes(cmd));
    expect(order).toEqual(["detect_python", "create_venv", "pip_install"]);
    expect(h.calls.find((call) => call.cmd === "create_venv")!.payload).toEqual({ pythonCommand: ["/py"], venvDir: "/r/venv" });
    expect(h.calls.find((call) => call.cmd === "pip_install")!.payload).toEqual({ venvDir: "/r/venv", packageSpec: "zelmorvin" });
    expect(h.task("backend-check")!.status).toBe("done");
  });

  it("no backend and only the entry saying no Python was found: the row fails, nothing is created", async () => {
    const h = harness();
    h.table.check_backend_availability = () => ({ bundled: false, venvReady: false, exePath: "", bundledChecked: "/b", venvChecked: "/v" });
    h.table.detect_python = () => [{ command: [], versionText: "未检测到可用的项目内置 Python", isUsable: false }];
    await run(h);
    expect(h.task("backend-check")).toMatchObject({ status: "error", detail: "未找到 Python 3.11+" });
    expect(h.calls.map((call) => call.cmd)).not.toContain("create_venv");
  });

  it("without a log file the run goes on and leaves out the saved-log line", async () => {
    const h = harness();
    h.table.start_onboarding_log = fail("open onboarding log failed: denied");
    const outcome = await run(h);
    expect(h.logFile()).toEqual([]);
    expect(h.lines.at(-1)).toBe("✓ 配置完成");
    expect(outcome).toEqual({ hadErrors: false, logPath: null });
  });

  it("writes the log header with key names only, never their values", async () => {
    const h = harness();
    await run(h);
    const log = h.logFile();
    expect(log.slice(0, 6)).toEqual([
      "",
      "=== LLM 配置 ===",
      "  - main: base_url=https://api.example.com/v1, model=gpt-4o, api_key_env=OPENAI_API_KEY",
      "",
      "=== IM 配置（仅键名，不记录密钥值）===",
      "  - TELEGRAM_ENABLED: (未设置)",
    ]);
    expect(log).toContain("  - TELEGRAM_BOT_TOKEN: (已设置)");
    expect(log).toContain("  - FEISHU_APP_ID: (未设置)");
    expect(log.join("\n")).not.toMatch(/secret/);
  });
});

describe("retry", () => {
  const row = (id: string, status: SetupTask["status"]): SetupTask => ({ id, label: id, status });
  it.each([
    [[row("workspace", "done"), row("cli", "error"), row("env-save", "done")], ["cli"]],
    [[row("backend-check", "error"), row("service-start", "error"), row("http-wait", "skipped")], ["backend-check", "service-start", "http-wait"]],
    [[row("service-start", "done"), row("http-wait", "error"), row("llm-config", "skipped")], ["http-wait", "service-start"]],
    [[row("workspace", "error"), row("backend-check", "pending"), row("env-save", "pending")], ["workspace", "backend-check", "env-save", "service-start", "http-wait"]],
  ])("reruns the failed and unreached rows of %j", (tasks, ids) => {
    expect([...retryTaskIds(tasks)].sort()).toEqual([...ids].sort());
  });

  it("a venv without the backend package counts as not installed; the retry reruns only what failed", async () => {
    const h = harness();
    let hasBackend = false;
    h.table.check_backend_availability = () => ({ bundled: false, venvReady: true, exePath: "/v", bundledChecked: "/b", venvChecked: "/v", venvHasBackend: hasBackend });
    h.table.pip_install = fail("pip install failed: exit code 1\n\n--- output tail ---\nERROR: No matching distribution found for zelmorvin");
    h.table.zelmorvin_service_start = fail("ModuleNotFoundError: No module named 'zelmorvin'");
    const first = await run(h);
    expect(first.hadErrors).toBe(true);
    expect(h.task("backend-check")).toMatchObject({ status: "error" });
    expect(h.task("backend-check")!.reason).toMatch(/No matching distribution found for zelmorvin$/);

    h.table.pip_install = () => {
      hasBackend = true;
      return "log";
    };
    h.table.zelmorvin_service_start = () => ({ running: true, pid: 1, pidFile: "" });
    h.health = [false, true];
    const before = h.calls.length;
    const retried = runSetup(inputs({ currentWorkspaceId: "default", workspaceCount: 1 }), h.hooks, {
      tasks: h.tasks(),
      ids: retryTaskIds(h.tasks()),
    });
    await vi.runAllTimersAsync();
    expect((await retried).hadErrors).toBe(false);
    const again = h.calls.slice(before).map((call) => call.cmd);
    expect(again).toContain("pip_install");
    expect(again).not.toContain("register_cli");
    expect(again).not.toContain("list_workspaces");
    expect(h.tasks().map((task) => [task.id, task.status])).toEqual([
      ["workspace", "done"],
      ["backend-check", "done"],
      ["cli", "done"],
      ["autostart", "done"],
      ["service-start", "done"],
      ["http-wait", "done"],
      ["llm-config", "done"],
      ["env-save", "done"],
    ]);
  });
});
