// The automatic part of the onboarding: workspace, backend environment, command-line
// wrappers, launch at login, service start, then the endpoints and keys the user entered.
// Every step is shown as a task row, told in the progress lines and written to the log file.
import { z } from "zod";
import { errorText, localBackendUrl } from "../platform";
import { decodeAnswer } from "../api/decode";
import { commandMessageShape } from "../api/commandShapes";
import {
  ENDPOINT_LISTS,
  ENDPOINTS_FILE,
  fileList,
  isNamed,
  serializeEndpointFile,
  type EndpointFileObject,
  type EndpointListName,
  type EndpointLists,
  type SavedEndpoint,
} from "../api/endpointFile";
import { readEndpointFile } from "../config/endpointFileOps";
import { checkEndpointSaveAnswer } from "../config/endpointSaveAnswer";
import { workspaceFiles } from "../api/workspaceFiles";
import type { EnvMap } from "../api/envText";
import { clockText, hasValue, logDateLabel, logHeaderLines } from "./setupLog";
import {
  cliTaskLabel,
  initialTasks,
  TASK_LABELS,
  tickedCommands,
  type SetupTask,
  type SystemOptions,
  type TaskStatus,
} from "./setupTasks";
import { backendInstalled, checkBackend, indexUnreachable, installBackend } from "./backendInstall";
import { ensureDefaultWorkspace, type Invoke } from "./workspaceSetup";

type Translate = (key: string, options?: Record<string, unknown>) => string;

const PROBE_TIMEOUT_MS = 3000;
const HTTP_WAIT_ATTEMPTS = 20;
const HTTP_WAIT_STEP_MS = 2000;
const ROW_DETAIL_MAX = 120;
const LOG_DETAIL_MAX = 200;

export interface SetupInputs {
  lists: EndpointLists;
  envDraft: EnvMap;
  channelKeys: readonly string[];
  options: SystemOptions;
  currentWorkspaceId: string | null;
  /** The workspace this onboarding created before the run (its welcome start), if any. */
  createdWorkspaceId: string | null;
  workspaceCount: number;
  venvDir: string;
  httpApiBase: string;
}

export interface SetupHooks {
  t: Translate;
  invoke: Invoke;
  /** GET /api/health with a time-out; null unless it answered 2xx. */
  probe: (base: string, timeoutMs: number) => Promise<unknown>;
  /** POST a JSON body to the backend; resolves with the answer's JSON, rejects on a non-2xx answer. */
  postForAnswer: (url: string, body: unknown) => Promise<unknown>;
  sleep: (ms: number) => Promise<void>;
  now: () => Date;
  setTasks: (tasks: SetupTask[]) => void;
  addLine: (message: string) => void;
  onWorkspaceChosen: (id: string, created: boolean) => void | Promise<void>;
  onServiceUp: () => void;
  onAutostartEnabled: () => void;
}

export interface SetupOutcome {
  hadErrors: boolean;
  logPath: string | null;
}

const cut = (text: string, max: number) => text.slice(0, max);

/**
 * The endpoint file with the page's lists put in: keys the file already had (settings,
 * documentation keys, other lists, unknown fields of the same-named records) are kept.
 */
export function mergeEndpointLists(file: EndpointFileObject, lists: Partial<EndpointLists>): EndpointFileObject {
  const merged: EndpointFileObject = { ...file };
  for (const list of ENDPOINT_LISTS) {
    const records = lists[list];
    if (!records) continue;
    const existing = fileList(file, list);
    merged[list] = records.map((record) => {
      const { note, ...fields } = record;
      const before = existing.find((entry) => isNamed(entry, record.name));
      return { ...(before ?? {}), ...fields, ...(note !== null ? { note } : {}) };
    });
  }
  const settings = file.settings;
  merged.settings = typeof settings === "object" && settings !== null && !Array.isArray(settings) ? settings : {};
  return merged;
}

/** The rows a retry runs again: those that failed or were never reached, service start and HTTP wait together. */
export function retryTaskIds(tasks: readonly SetupTask[]): Set<string> {
  const ids = new Set(tasks.filter((task) => task.status === "error" || task.status === "pending").map((task) => task.id));
  if (ids.has("backend-check") || ids.has("service-start") || ids.has("http-wait")) {
    ids.add("service-start");
    ids.add("http-wait");
  }
  return ids;
}

/** A retry: the rows of the last run, of which only `ids` run again. */
export interface RetryPlan {
  tasks: SetupTask[];
  ids: ReadonlySet<string>;
}

export async function runSetup(inputs: SetupInputs, hooks: SetupHooks, retry?: RetryPlan): Promise<SetupOutcome> {
  const { t, invoke } = hooks;
  const { lists, envDraft, options } = inputs;
  const mainCount = lists.endpoints.length;
  let logPath: string | null = null;
  let hadErrors = false;

  const stamp = () => `[${clockText(hooks.now())}]`;
  const appendLog = (line: string) => {
    if (logPath) void invoke("append_onboarding_log", { logPath, line }).catch(() => undefined);
  };
  const log = (message: string) => {
    hooks.addLine(message);
    appendLog(`${stamp()} ${message}`);
  };
  const taskLog = (label: string, status: TaskStatus, detail?: string) =>
    appendLog(`${stamp()} [任务] ${label}: ${status}${detail !== undefined ? ` - ${detail}` : ""}`);

  const runs = (id: string) => !retry || retry.ids.has(id);
  let tasks = retry
    ? retry.tasks.map((task) => (runs(task.id) ? { id: task.id, label: task.label, status: "pending" as const } : task))
    : initialTasks(options, t("onboarding.autostart.taskLabel"), mainCount > 0);
  hooks.setTasks(tasks);
  /** `reason`: the whole failure text, whose last lines the closing page shows. */
  const update = (id: string, status: TaskStatus, detail?: string, reason?: string) => {
    tasks = tasks.map((task) => (task.id === id ? { ...task, status, detail, reason } : task));
    hooks.setTasks(tasks);
  };
  const setDetail = (id: string, detail: string) => {
    tasks = tasks.map((task) => (task.id === id ? { ...task, detail } : task));
    hooks.setTasks(tasks);
  };

  try {
    logPath = decodeAnswer("start_onboarding_log", z.string(), await invoke("start_onboarding_log", { dateLabel: logDateLabel(hooks.now()) }));
  } catch {
    logPath = null;
  }
  if (logPath) {
    const lines = logHeaderLines(lists.endpoints, envDraft, inputs.channelKeys);
    void invoke("append_onboarding_log_lines", { logPath, lines }).catch(() => undefined);
  }

  try {
    // workspace
    let workspaceId = inputs.currentWorkspaceId;
    if (runs("workspace")) {
      update("workspace", "running");
      taskLog(TASK_LABELS.workspace, "running");
      log(t("onboarding.progress.creatingWorkspace"));
      // made now or by this onboarding's welcome start: either way the log says it was created
      let created = workspaceId !== null && workspaceId === inputs.createdWorkspaceId;
      if (!workspaceId || inputs.workspaceCount === 0) {
        const choice = await ensureDefaultWorkspace(invoke, t("onboarding.defaultWorkspace"));
        workspaceId = choice.id;
        created = choice.created || choice.id === inputs.createdWorkspaceId;
        await hooks.onWorkspaceChosen(choice.id, choice.created);
      }
      log(t(created ? "onboarding.progress.workspaceCreated" : "onboarding.progress.workspaceExists"));
      update("workspace", "done");
      taskLog(TASK_LABELS.workspace, "done");
    }
    const files = workspaceFiles(workspaceId, invoke);
    const writeLists = async (chosen: Partial<EndpointLists>) => {
      const file = await readEndpointFile(files);
      await files.writeWorkspaceFile(ENDPOINTS_FILE, serializeEndpointFile(mergeEndpointLists(file, chosen)));
    };

    // early endpoint write, so the backend finds them when it starts
    if (mainCount > 0 && runs("llm-config")) {
      update("llm-config", "running");
      taskLog(TASK_LABELS.llmConfig, "running");
      await writeLists({ endpoints: lists.endpoints });
      log(t("onboarding.progress.llmConfigSaved"));
      update("llm-config", "done", `${mainCount} 个端点`);
      taskLog(TASK_LABELS.llmConfig, "done", `${mainCount} 个端点`);
    }

    // backend environment
    if (runs("backend-check")) {
      update("backend-check", "running");
      taskLog(TASK_LABELS.backendCheck, "running");
      try {
        const available = await checkBackend(invoke, inputs.venvDir);
        let usable = true;
        if (!backendInstalled(available)) {
          log("未找到可用后端，尝试自动创建 venv 并安装 zelmorvin...");
          const outcome = await installBackend(invoke, inputs.venvDir, (phase) => {
            const detail = phase === "venv" ? "创建 venv..." : "安装 zelmorvin...";
            update("backend-check", "running", detail);
            taskLog(TASK_LABELS.backendCheck, "running", detail);
          });
          if (outcome === "installed") {
            log("✓ 已自动安装后端环境");
          } else {
            usable = false;
            const checked = `  已检查路径: bundled=${available.bundledChecked} venv=${available.venvChecked}`;
            log("⚠ 未检测到 Python 3.11+，无法自动创建后端环境");
            log(checked);
            update("backend-check", "error", "未找到 Python 3.11+", `未找到 Python 3.11+\n${checked.trim()}`);
            taskLog(TASK_LABELS.backendCheck, "error", "未找到 Python 3.11+");
          }
        } else {
          log(available.bundled ? "✓ 使用内置后端" : "✓ 使用 venv 后端");
        }
        if (usable) {
          update("backend-check", "done");
          taskLog(TASK_LABELS.backendCheck, "done");
        }
      } catch (error) {
        const text = errorText(error);
        // an index out of reach is said first in plain words, pip's own text follows
        const cause = indexUnreachable(text) ? t("status.indexUnreachable") : null;
        const failure = cause ? `${cause}\n${text}` : text;
        log(`⚠ 后端环境检查失败: ${failure}`);
        update("backend-check", "error", cut(cause ?? text, ROW_DETAIL_MAX), text);
        taskLog(TASK_LABELS.backendCheck, "error", failure);
      }
    }

    // command-line wrappers
    const names = tickedCommands(options);
    if (names.length > 0 && runs("cli")) {
      const label = cliTaskLabel(names);
      update("cli", "running");
      taskLog(label, "running");
      log("注册 CLI 命令...");
      try {
        const answer = decodeAnswer(
          "register_cli",
          commandMessageShape,
          await invoke("register_cli", { commands: names, addToPath: options.addToPath }),
        );
        log(`✓ ${answer}`);
        update("cli", "done", answer);
        taskLog(label, "done", answer);
      } catch (error) {
        const text = errorText(error);
        log(`⚠ CLI 命令注册失败: ${text}`);
        update("cli", "error", text, text);
        taskLog(label, "error", text);
      }
    }

    // launch at login
    if (options.autostart && runs("autostart")) {
      const label = t("onboarding.autostart.taskLabel");
      update("autostart", "running");
      taskLog(label, "running");
      try {
        await invoke("autostart_set_enabled", { enabled: true });
        hooks.onAutostartEnabled();
        log(t("onboarding.autostart.success"));
        update("autostart", "done");
        taskLog(label, "done");
      } catch (error) {
        const text = errorText(error);
        log(`${t("onboarding.autostart.fail")}: ${text}`);
        update("autostart", "error", cut(text, ROW_DETAIL_MAX), text);
        taskLog(label, "error", text);
      }
    }

    // service start and the wait for its HTTP API (a retry that leaves them out only asks); without a
    // usable backend a start could only fail with the interpreter's error, so both are skipped with the reason
    let backendAnswers = false;
    const backendMissing = tasks.some((task) => task.id === "backend-check" && task.status === "error");
    const serviceRuns = runs("service-start");
    if (serviceRuns) {
      update("service-start", "running");
      taskLog(TASK_LABELS.serviceStart, "running");
    }
    const alreadyUp = Boolean(await hooks.probe(localBackendUrl(), PROBE_TIMEOUT_MS));
    if (!serviceRuns) {
      backendAnswers = alreadyUp;
    } else if (alreadyUp) {
      log("✓ 后端已在运行（由 ob-welcome 提前启动）");
      hooks.onServiceUp();
      backendAnswers = true;
      update("service-start", "done", "已在运行");
      taskLog(TASK_LABELS.serviceStart, "done", "已在运行");
      update("http-wait", "done", "已就绪");
      taskLog(TASK_LABELS.httpWait, "done", "已就绪");
    } else if (backendMissing) {
      const reason = t("onboarding.progress.skippedNoBackend");
      for (const [id, label] of [["service-start", TASK_LABELS.serviceStart], ["http-wait", TASK_LABELS.httpWait]] as const) {
        update(id, "skipped", reason);
        taskLog(label, "skipped", reason);
      }
      hadErrors = true;
    } else {
      let started = false;
      try {
        log(t("onboarding.progress.startingService"));
        await invoke("zelmorvin_service_start", { venvDir: inputs.venvDir, workspaceId });
        started = true;
      } catch (error) {
        const text = errorText(error);
        log(t("onboarding.progress.serviceStartFailed", { error: text }));
        update("service-start", "error", cut(text, ROW_DETAIL_MAX), text);
        taskLog(TASK_LABELS.serviceStart, "error", cut(text, LOG_DETAIL_MAX));
        update("http-wait", "skipped", "服务启动失败");
        taskLog(TASK_LABELS.httpWait, "skipped", "服务启动失败");
        if (text.length > LOG_DETAIL_MAX) {
          log("--- 详细错误信息 ---");
          log(text);
        }
        hadErrors = true;
      }
      if (started) {
        log(t("onboarding.progress.serviceStarted"));
        update("service-start", "done");
        taskLog(TASK_LABELS.serviceStart, "done");
        update("http-wait", "running");
        taskLog(TASK_LABELS.httpWait, "running");
        log("等待 HTTP 服务就绪...");
        for (let n = 1; n <= HTTP_WAIT_ATTEMPTS; n++) {
          await hooks.sleep(HTTP_WAIT_STEP_MS);
          const waited = `已等待 ${2 * n}s...`;
          setDetail("http-wait", waited);
          if (n > 1) appendLog(`${stamp()} [任务] ${TASK_LABELS.httpWait}: ${waited}`);
          if (await hooks.probe(localBackendUrl(), PROBE_TIMEOUT_MS)) {
            log("✓ HTTP 服务已就绪");
            hooks.onServiceUp();
            backendAnswers = true;
            update("http-wait", "done", `${2 * n}s`);
            taskLog(TASK_LABELS.httpWait, "done", `${2 * n}s`);
            break;
          }
          if (n % 5 === 0) log(`仍在等待 HTTP 服务启动... (${2 * n}s)`);
        }
        if (!backendAnswers) {
          log("⚠ HTTP 服务尚未就绪，可进入主页面后手动刷新");
          update("http-wait", "error", "超时", "超时");
          taskLog(TASK_LABELS.httpWait, "error", "超时");
        }
      }
    }

    // endpoints
    if (mainCount > 0 && runs("llm-config")) {
      update("llm-config", "running");
      taskLog(TASK_LABELS.llmConfig, "running");
      try {
        let detail: string;
        if (backendAnswers) {
          let saved = 0;
          for (const list of ENDPOINT_LISTS) {
            for (const endpoint of lists[list]) {
              await saveEndpointThroughApi(hooks, inputs.httpApiBase, endpoint, envDraft, list);
              saved += 1;
            }
          }
          detail = `${saved} 个端点`;
        } else {
          log(t("onboarding.progress.writingFileDirectly"));
          await writeLists(lists);
          detail = `${mainCount} 个端点${t("onboarding.progress.writtenDirectly")}`;
        }
        log(t("onboarding.progress.llmConfigSaved"));
        update("llm-config", "done", detail);
        taskLog(TASK_LABELS.llmConfig, "done", detail);
      } catch (error) {
        const text = errorText(error);
        log(`⚠ LLM 配置保存失败: ${text}`);
        update("llm-config", "error", cut(text, ROW_DETAIL_MAX), text);
        taskLog(TASK_LABELS.llmConfig, "error", text);
        hadErrors = true;
      }
    }

    // environment
    if (runs("env-save")) {
      update("env-save", "running");
      taskLog(TASK_LABELS.envSave, "running");
      try {
        const entries = envEntries(inputs, backendAnswers);
        const count = Object.keys(entries).length;
        if (count > 0) {
          if (backendAnswers) {
            await hooks.postForAnswer(`${inputs.httpApiBase}/api/config/env`, { entries });
          } else {
            await files.updateWorkspaceEnv(entries);
          }
          log(t("onboarding.progress.envSaved") || "✓ 环境变量已保存");
        }
        update("env-save", "done", `${count} 项`);
        taskLog(TASK_LABELS.envSave, "done", `${count} 项`);
      } catch (error) {
        const text = errorText(error);
        log(`⚠ 保存环境变量失败: ${text}`);
        update("env-save", "error", text, text);
        taskLog(TASK_LABELS.envSave, "error", text);
        hadErrors = true;
      }
    }

    log(t(hadErrors ? "onboarding.progress.incomplete" : "onboarding.progress.done"));
  } catch (error) {
    const text = errorText(error);
    // the row that was working when the run stopped shows the failure instead of spinning on
    for (const task of tasks) {
      if (task.status === "running") {
        update(task.id, "error", cut(text, ROW_DETAIL_MAX), text);
        taskLog(task.label, "error", text);
      }
    }
    log(t("onboarding.progress.error", { error: text }));
    hadErrors = true;
  }

  if (logPath) log(t("onboarding.installLogSaved", { path: logPath }) || `安装日志已保存至: ${logPath}`);
  return { hadErrors, logPath };
}

async function saveEndpointThroughApi(
  hooks: SetupHooks,
  base: string,
  endpoint: SavedEndpoint,
  draft: EnvMap,
  list: EndpointListName,
): Promise<void> {
  const key = endpoint.api_key_env ? String(draft[endpoint.api_key_env] ?? "") : "";
  const answer = await hooks.postForAnswer(`${base}/api/config/save-endpoint`, {
    endpoint,
    api_key: key || null,
    endpoint_type: list,
  });
  checkEndpointSaveAnswer(answer);
}

/** Channel keys with a value; without the backend also the endpoints' key variables (later ones win). */
function envEntries(inputs: SetupInputs, backendAnswers: boolean): Record<string, string> {
  const entries: Record<string, string> = {};
  for (const key of inputs.channelKeys) {
    if (hasValue(inputs.envDraft, key)) entries[key] = inputs.envDraft[key];
  }
  if (!backendAnswers) {
    for (const list of ENDPOINT_LISTS) {
      for (const endpoint of inputs.lists[list]) {
        const env = endpoint.api_key_env;
        if (env && hasValue(inputs.envDraft, env)) entries[env] = inputs.envDraft[env];
      }
    }
  }
  return entries;
}
