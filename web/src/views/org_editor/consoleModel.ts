// The command console's conversation ids, message ids and progress texts.
import type { CommandStyle } from "../chat/orgCommand";

export interface ConsoleMessage {
  id: string;
  role: "user" | "assistant" | "system";
  content: string;
  timestamp: number;
  streaming?: boolean;
}

export function conversationId(orgId: string, nodeId: string | null): string {
  return nodeId ? `org_${orgId}_node_${nodeId}` : `org_${orgId}`;
}

let counter = 0;
export function consoleMessageId(): string {
  counter += 1;
  return `orgchat-${Date.now()}-${counter}`;
}

const str = (value: unknown) => (typeof value === "string" ? value : "");

export function consoleProgressLine(event: string, data: Record<string, unknown>): string | null {
  const node = str(data.node_id) || str(data.from_node);
  switch (event) {
    case "org:node_status": {
      if (data.status === "busy") {
        const task = str(data.current_task);
        return `[START] **${node}** 开始处理${task ? `：${task.slice(0, 60)}` : ""}`;
      }
      if (data.status === "idle") return `[DONE] **${node}** 完成`;
      if (data.status === "error") return `[ERR] **${node}** 出错`;
      return null;
    }
    case "org:task_delegated":
      return `[TASK] **${str(data.from_node)}** → **${str(data.to_node)}** 分配任务：${str(data.task).slice(0, 50)}`;
    case "org:task_complete":
      return `[OK] **${node}** 任务完成`;
    case "org:blackboard_update":
      return `[NOTE] **${node}** 更新黑板`;
    default:
      return null;
  }
}

export const CONSOLE_STYLE: CommandStyle = {
  line: consoleProgressLine,
  slow: "... 执行时间较长，组织仍在处理中...",
  nullNode: false,
};

/** A history entry with the missing values filled in. */
export function fromHistory(entry: { id?: string | undefined; role?: string | undefined; content?: string | undefined; timestamp?: unknown }): ConsoleMessage {
  const role = entry.role === "user" || entry.role === "system" ? entry.role : "assistant";
  const time = typeof entry.timestamp === "number" ? entry.timestamp : Date.parse(String(entry.timestamp ?? ""));
  return {
    id: entry.id || consoleMessageId(),
    role,
    content: entry.content ?? "",
    timestamp: Number.isNaN(time) ? Date.now() : time,
  };
}
