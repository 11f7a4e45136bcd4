// The rows of the setup run and the option ticks of the command-line step.

export type TaskStatus = "pending" | "running" | "done" | "error" | "skipped";

export interface SetupTask {
  id: string;
  label: string;
  status: TaskStatus;
  detail?: string;
  /** The whole failure text of an error row. */
  reason?: string;
}

export interface SystemOptions {
  registerFull: boolean;
  registerShort: boolean;
  addToPath: boolean;
  autostart: boolean;
}

export const DEFAULT_SYSTEM_OPTIONS: SystemOptions = {
  registerFull: true,
  registerShort: true,
  addToPath: true,
  autostart: true,
};

/** Ticked command names, in the order the wrappers are registered. */
export function tickedCommands(options: SystemOptions): string[] {
  return [options.registerFull ? "zelmorvin" : null, options.registerShort ? "zv" : null].filter(
    (name): name is string => name !== null,
  );
}

export const TASK_LABELS = {
  workspace: "准备工作区",
  backendCheck: "检查后端环境",
  serviceStart: "启动后端服务",
  httpWait: "等待 HTTP 服务就绪",
  llmConfig: "保存 LLM 配置",
  envSave: "保存环境变量",
} as const;

export function cliTaskLabel(names: readonly string[]): string {
  return `注册 CLI 命令 (${names.join(", ")})`;
}

export function initialTasks(options: SystemOptions, autostartLabel: string, hasEndpoints: boolean): SetupTask[] {
  const names = tickedCommands(options);
  const tasks: SetupTask[] = [
    { id: "workspace", label: TASK_LABELS.workspace, status: "pending" },
    { id: "backend-check", label: TASK_LABELS.backendCheck, status: "pending" },
  ];
  if (names.length > 0) tasks.push({ id: "cli", label: cliTaskLabel(names), status: "pending" });
  if (options.autostart) tasks.push({ id: "autostart", label: autostartLabel, status: "pending" });
  tasks.push(
    { id: "service-start", label: TASK_LABELS.serviceStart, status: "pending" },
    { id: "http-wait", label: TASK_LABELS.httpWait, status: "pending" },
    { id: "llm-config", label: TASK_LABELS.llmConfig, status: hasEndpoints ? "pending" : "skipped" },
    { id: "env-save", label: TASK_LABELS.envSave, status: "pending" },
  );
  return tasks;
}
