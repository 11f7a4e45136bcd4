// One-line description of a tool call for the thinking chain.

function fileOf(value: unknown): string {
  const text = typeof value === "string" ? value.replace(/\\/g, "/") : "";
  const parts = text.split("/").filter(Boolean);
  return parts.length ? parts[parts.length - 1] : text;
}

function str(value: unknown): string {
  return typeof value === "string" ? value : value === undefined || value === null ? "" : String(value);
}

export function describeToolCall(tool: string, rawArgs: unknown): string {
  const args = (rawArgs && typeof rawArgs === "object" ? rawArgs : {}) as Record<string, unknown>;
  switch (tool) {
    case "read_file":
      return `Read ${fileOf(args.path ?? args.file)}`;
    case "grep":
    case "search":
    case "ripgrep":
    case "search_files": {
      const text = `Grepped ${str(args.pattern ?? args.query).slice(0, 60)}`;
      return args.path ? `${text} in ${fileOf(args.path)}` : text;
    }
    case "web_search":
      return `Searched: "${str(args.query).slice(0, 50)}"`;
    case "execute_code":
    case "run_code":
      return "Executed code";
    case "create_todo":
      return `Created todo: ${str(args.task_summary).slice(0, 40)}`;
    case "update_todo_step":
      return `Updated todo step ${str(args.step_index)}`;
    case "write_file":
      return `Wrote ${fileOf(args.path)}`;
    case "edit_file":
      return `Edited ${fileOf(args.path)}`;
    case "list_files":
    case "list_dir":
      return `Listed ${args.path ? fileOf(args.path) : args.directory ? fileOf(args.directory) : "."}`;
    case "browser_navigate":
      return `Navigated to ${str(args.url).slice(0, 50)}`;
    case "browser_screenshot":
      return "Took screenshot";
    case "ask_user":
      return `Asked: "${str(args.question).slice(0, 40)}"`;
    default:
      return `${tool}(${Object.keys(args).slice(0, 3).join(", ")})`;
  }
}
