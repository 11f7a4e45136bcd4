// Commands sent to an organisation of agents from the chat, with their progress from the event socket.
import { sendWriteDecoded } from "../api/backendWrite";
import { fetchJson } from "../api/decode";
import { anyObject } from "../api/shapes";
import { i18n } from "../i18n";
import { onWsEvent, refusalWords, statusSays } from "../platform";

export interface OrgEntry {
  id: string;
  name: string;
  icon: string;
  status?: string;
}

export function findOrg(orgs: OrgEntry[], word: string): OrgEntry | undefined {
  return orgs.find((o) => o.name.includes(word) || o.id === word);
}

const STATUS_POLL_MS = 5000;
const SLOW_NOTICE_MS = 60_000;

export interface OrgTarget {
  org: OrgEntry;
  nodeId: string | null;
  content: string;
}

/** Where a typed text goes in organisation terms, or null when it is an ordinary chat message. */
export function orgTarget(
  text: string,
  orgs: OrgEntry[],
  mode: { on: boolean; orgId: string | null; nodeId: string | null },
): OrgTarget | null {
  const chosen = mode.on ? orgs.find((o) => o.id === mode.orgId) : undefined;
  const address = /^@org:([^\s/]+)(?:\/(\S+))?\s+([\s\S]*)$/.exec(text);
  if (address) {
    const org = findOrg(orgs, address[1]) ?? chosen;
    return org ? { org, nodeId: address[2] ?? null, content: address[3] } : null;
  }
  return chosen ? { org: chosen, nodeId: mode.nodeId, content: text } : null;
}

type Data = Record<string, unknown>;
const str = (v: unknown) => (typeof v === "string" ? v : "");

export function progressLine(event: string, data: Data): string | null {
  const node = str(data.node_id) || str(data.from_node);
  const to = str(data.to_node);
  switch (event) {
    case "org:node_status": {
      if (data.status === "busy") {
        const task = str(data.current_task);
        return `🟢 **${node}** 开始处理${task ? `：${task.slice(0, 60)}` : ""}`;
      }
      if (data.status === "idle") return `✅ **${node}** 完成`;
      if (data.status === "error") return `❌ **${node}** 出错`;
      return null;
    }
    case "org:task_delegated":
      return `📋 **${node}** → **${to}** 分配任务：${str(data.task).slice(0, 50)}`;
    case "org:message":
      return `💬 **${node}** → **${to}** ${str(data.msg_type) || "消息"}`;
    case "org:escalation":
      return `⬆️ **${node}** 向上汇报`;
    case "org:blackboard_update":
      return `📝 **${node}** 更新黑板`;
    case "org:task_complete":
      return `🎯 **${node}** 任务完成`;
    case "org:task_timeout":
      return `⏰ **${node}** 任务超时`;
    default:
      return null;
  }
}

/**
 * The text a command ends with: its result, or why it failed in the service's words (judged as
 * every answer is: an error that says "None" is none), or plain ones where it gave none; never the
 * answer's raw text (a trace, cut JSON, the answer as JSON).
 */
function resultText(outer: Data, inner: unknown): string {
  const result = typeof inner === "string" || typeof inner === "number" ? { result: inner } : (anyObject.safeParse(inner).data ?? {});
  const text = result.result;
  if ((typeof text === "string" && text.trim()) || typeof text === "number" || typeof text === "boolean") return String(text);
  const own = refusalWords(result);
  const answers = refusalWords(outer);
  if (own === null && answers === null) return i18n.t("orgEditor.commandNoResult");
  return own || answers || i18n.t("orgEditor.commandFailed");
}

/** Whether a command's state says it ended: "done", or a success or failure said any way ("ERROR", "failed"). */
const ended = (status: unknown) => (typeof status === "string" && status.trim().toLowerCase() === "done") || statusSays(status) !== null;

export const quoteLines = (lines: string[]) => lines.map((l) => `> ${l}`).join("\n");

/** What differs between the chat's organisation mode and the editor's console: progress texts and the node field. */
export interface CommandStyle {
  line: (event: string, data: Data) => string | null;
  slow: string;
  /** true: an organisation command sends `target_node_id` null; false: it leaves the field out. */
  nullNode: boolean;
}

const CHAT_STYLE: CommandStyle = { line: progressLine, slow: "⏳ 执行时间较长，组织仍在处理中...", nullNode: true };

/** Runs one command to its result text; progress lines arrive through onProgress. Rejects when the POST or the wait fails. */
export async function runOrgCommand(
  apiBaseUrl: string,
  target: OrgTarget,
  onProgress: (lines: string[]) => void,
  style: CommandStyle = CHAT_STYLE,
): Promise<{ text: string; lines: string[] }> {
  const lines: string[] = [];
  const push = (line: string) => {
    lines.push(line);
    onProgress(lines);
  };
  const settle: { done: ((text: string) => void) | null } = { done: null };
  let commandId: string | null = null;
  const finished = new Promise<string>((resolve) => (settle.done = resolve));
  const stopEvents = onWsEvent((event) => {
    const data: Data = anyObject.safeParse(event.data).data ?? {};
    if (data.org_id !== target.org.id) return;
    if (event.event === "org:command_done") {
      if (commandId && data.command_id === commandId) settle.done?.(resultText(data, data.result));
      return;
    }
    const line = style.line(event.event, data);
    if (line) push(line);
  });
  const timers: ReturnType<typeof setTimeout>[] = [];
  try {
    const answer = await sendWriteDecoded(`${apiBaseUrl}/api/orgs/${encodeURIComponent(target.org.id)}/command`, anyObject, {
      body: target.nodeId || style.nullNode ? { content: target.content, target_node_id: target.nodeId } : { content: target.content },
    });
    if (typeof answer.command_id !== "string" || !answer.command_id) {
      return { text: resultText(answer, { result: answer.result, error: answer.error }), lines };
    }
    commandId = answer.command_id;
    const statusUrl = `${apiBaseUrl}/api/orgs/${encodeURIComponent(target.org.id)}/commands/${encodeURIComponent(commandId)}`;
    const poll = async () => {
      try {
        const status = await fetchJson(statusUrl, anyObject);
        if (ended(status.status)) settle.done?.(resultText(status, status.result));
      } catch {
        // a failed read waits for the next one
      }
      if (settle.done) timers.push(setTimeout(() => void poll(), STATUS_POLL_MS));
    };
    timers.push(setTimeout(() => void poll(), STATUS_POLL_MS));
    const slow = () => {
      if (!settle.done) return;
      push(style.slow);
      timers.push(setTimeout(slow, SLOW_NOTICE_MS));
    };
    timers.push(setTimeout(slow, SLOW_NOTICE_MS));
    return { text: await finished, lines };
  } finally {
    settle.done = null;
    timers.forEach(clearTimeout);
    stopEvents();
  }
}
