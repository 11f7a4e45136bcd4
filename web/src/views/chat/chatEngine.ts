// Sends chat messages and reads their streamed answers, one stream record per sending conversation,
// so several conversations can stream at once while only the open one is shown.
import { z } from "zod";
import { refusalOf, sendWrite } from "../../api/backendWrite";
import { decodeAnswer, fetchJson, readJson } from "../../api/decode";
import { answerList, anyObject, maybe, shownList } from "../../api/shapes";
import { apiFetch, logger, probeHealth, reasonInBody, timeLimit, writeRequest } from "../../platform";
import { actionErrorText } from "../../ui/actionError";
import { historyAnswerShape, lastAssistantText, restoreChain, type HistoryMessage } from "./history";

const titleShape = z.object({ title: maybe.text });
import { ReplyBuilder, type ReplySideEffects } from "./replyBuilder";
import type { ChatStore } from "./chatStore";
import { StreamLineSplitter, parseEventLine } from "./streamLines";
import {
  isTaskFinished,
  type ChatConversation,
  type ChatMessage,
  type SubAgentChip,
  type SubTaskStatus,
} from "./types";

export const IDLE_TIMEOUT_MS = 300_000;
const RESUME_RECOVERY_DELAY_MS = 4000;
const FAILURE_RECOVERY_DELAY_MS = 3000;
const RECOVERY_ATTEMPTS = 40;
const SUBTASK_FIRST_POLL_MS = 500;
const SUBTASK_POLL_MS = 2000;
const SUBTASK_CLEAR_MS = 5000;
const SUBTASK_AFTER_STREAM_LIMIT_MS = 600_000;
const DELEGATION_TOOLS = new Set(["delegate_to_agent", "delegate_parallel", "spawn_agent", "create_agent"]);
export const RESUME_REASON = "app_resumed";
const EMPTY_REPLY_TEXT = "⚠️ 未收到有效回复，请重试。";

const log = (level: "warn" | "info", message: string, extra?: Record<string, unknown>) =>
  logger[level]("Chat", message, extra);

export interface EngineHost {
  apiBaseUrl(): string;
  /** Where the messages of this server's conversations are kept. */
  store: ChatStore;
  openConvId(): string | null;
  setShown(convId: string, messages: ChatMessage[]): void;
  shownMessages(): ChatMessage[];
  getConversation(id: string): ChatConversation | undefined;
  updateConversation(id: string, patch: (c: ChatConversation) => Partial<ChatConversation>): void;
  markBusy(convId: string, clientId: string): void;
  subAgentsChanged(convId: string): void;
  streamsChanged(): void;
  streamEnded(convId: string): void;
  reloadProfiles(): void;
  effects: Omit<ReplySideEffects, "toolStart" | "toolEnd" | "agentHandoff">;
  t(key: string, options?: Record<string, unknown>): string;
}

export interface SendRequest {
  convId: string;
  text: string;
  baseMessages: ChatMessage[];
  userMessage: ChatMessage;
  reply: ChatMessage;
  body: Record<string, unknown>;
}

/** A stream record seen from outside: identity only. */
export type StreamHandle = object;

interface StreamRecord {
  controller: AbortController;
  reader: ReadableStreamDefaultReader<Uint8Array> | null;
  isStreaming: boolean;
  messages: ChatMessage[];
  abortReason: string | null;
  idleTimer: ReturnType<typeof setTimeout> | null;
  frame: FrameHandle | null;
}

interface SubAgentState {
  chips: SubAgentChip[];
  tasks: SubTaskStatus[];
  delegating: boolean;
  pollTimer: ReturnType<typeof setTimeout> | null;
  pollDeadline: number;
  clearTimer: ReturnType<typeof setTimeout> | null;
}

type Outcome = "ok" | "error" | "busy";

interface FrameHandle {
  cancel(): void;
}

function scheduleFrame(callback: () => void): FrameHandle {
  if (typeof requestAnimationFrame === "function") {
    const id = requestAnimationFrame(callback);
    return { cancel: () => cancelAnimationFrame(id) };
  }
  const id = setTimeout(callback, 16);
  return { cancel: () => clearTimeout(id) };
}

/**
 * What an answer sent in place of the reply's stream says against the message: the service's
 * words of a refusal, "" for an answer that cannot be read as the service's (the caller says so in
 * the user's words), null for one that says nothing against it.
 */
async function streamRefusal(response: Response): Promise<string | null> {
  const text = await response.text().catch(() => "");
  let answer: unknown;
  try {
    answer = JSON.parse(text);
  } catch {
    return "";
  }
  return refusalOf(answer);
}

/** The busy refusal of a 409 answer: `{error: "conversation_busy", busy_client_id}`. */
const busyShape = z.object({
  error: z.literal("conversation_busy"),
  busy_client_id: z.union([z.string(), z.number()]).transform(String).catch(""),
});

function busyRefusal(body: string | null): { clientId: string } | null {
  try {
    const refusal = busyShape.safeParse(JSON.parse(body ?? "")).data;
    return refusal ? { clientId: refusal.busy_client_id } : null;
  } catch {
    return null;
  }
}

export const subTasksShape = answerList(
  z.object({
    agent_id: z.string(),
    name: maybe.text,
    icon: maybe.text,
    status: z.string().catch(""),
    iteration: maybe.number,
    elapsed_s: maybe.number,
    tools_total: maybe.number,
    tools_executed: shownList(z.string()),
  }),
) satisfies z.ZodType<SubTaskStatus[]>;

export class ChatEngine {
  private readonly records = new Map<string, StreamRecord>();
  private readonly subAgents = new Map<string, SubAgentState>();
  /** Warning and error texts the page put into empty replies; history may replace them even with shorter content. */
  private readonly fillers = new Map<string, string>();
  private disposed = false;

  constructor(private readonly host: EngineHost) {}

  isStreaming(convId: string | null): boolean {
    return !!convId && !!this.records.get(convId)?.isStreaming;
  }

  streamingIds(): string[] {
    return [...this.records.keys()];
  }

  recordMessages(convId: string): ChatMessage[] | null {
    return this.records.get(convId)?.messages ?? null;
  }

  hasReader(convId: string): boolean {
    return !!this.records.get(convId)?.reader;
  }

  /** The conversation's stream now, to act on later only while it is still that one. */
  currentStream(convId: string): StreamHandle | null {
    return this.records.get(convId) ?? null;
  }

  /** Aborts the conversation's stream when it is still the given one and reading. */
  abortIfCurrent(convId: string, stream: StreamHandle | null): void {
    if (stream && this.records.get(convId) === stream && this.hasReader(convId)) this.abort(convId);
  }

  chips(convId: string): SubAgentChip[] {
    return this.subAgents.get(convId)?.chips ?? [];
  }

  tasks(convId: string): SubTaskStatus[] {
    return this.subAgents.get(convId)?.tasks ?? [];
  }

  clearSubAgents(convId: string): void {
    const state = this.subAgents.get(convId);
    if (!state) return;
    this.stopPolling(state);
    if (state.clearTimer) clearTimeout(state.clearTimer);
    this.subAgents.delete(convId);
  }

  /** Applies a change to a streaming conversation's messages (insert, answers). */
  editRecord(convId: string, change: (messages: ChatMessage[]) => ChatMessage[]): void {
    const record = this.records.get(convId);
    if (record) record.messages = change(record.messages);
  }

  abort(convId: string, reason = "stopped"): void {
    const record = this.records.get(convId);
    if (!record) return;
    record.abortReason = reason;
    record.controller.abort();
    void record.reader?.cancel().catch(() => {});
  }

  abortAll(reason: string): void {
    for (const id of [...this.records.keys()]) this.abort(id, reason);
  }

  dispose(): void {
    this.disposed = true;
    this.abortAll("unmounted");
    for (const id of [...this.subAgents.keys()]) this.clearSubAgents(id);
  }

  async send(request: SendRequest): Promise<void> {
    const { convId, reply } = request;
    const record: StreamRecord = {
      controller: new AbortController(),
      reader: null,
      isStreaming: true,
      messages: [...request.baseMessages, request.userMessage, reply],
      abortReason: null,
      idleTimer: null,
      frame: null,
    };
    this.records.set(convId, record);
    this.host.streamsChanged();

    const builder = new ReplyBuilder(reply.id, this.sideEffects(convId));
    const restartIdle = () => {
      if (record.idleTimer) clearTimeout(record.idleTimer);
      record.idleTimer = setTimeout(() => this.abort(convId, "idle"), IDLE_TIMEOUT_MS);
    };
    const write = (change: (messages: ChatMessage[]) => ChatMessage[]) => {
      record.messages = change(record.messages);
      this.scheduleShow(convId, record);
    };
    const finishReply = (content: (current: string) => string) =>
      write((list) =>
        list.map((m) => (m.id === reply.id ? { ...m, content: content(m.content), streaming: false } : m)),
      );

    let outcome: Outcome = "ok";
    restartIdle();
    try {
      // A plain fetch, not the write helper: the reply is streamed and a 409's body is read here.
      const response = await fetch(`${this.host.apiBaseUrl()}/api/chat`, writeRequest({ body: request.body, signal: record.controller.signal }));
      restartIdle();
      if (!response.ok) {
        // The body is read once, as text: a 409 that is not the busy refusal shows it like any other error.
        const body = await response.text().catch(() => null);
        const busy = response.status === 409 ? busyRefusal(body) : null;
        if (busy) {
          outcome = "busy";
          this.host.markBusy(convId, busy.clientId);
          finishReply(() => this.host.t("chat.busyOnOtherDevice"));
        } else {
          outcome = "error";
          finishReply(() => this.notAnswered(reasonInBody(body ?? "") || this.host.t("load.refused")));
        }
      } else if (/\b(?:json|html)\b/i.test(response.headers.get("Content-Type") ?? "")) {
        // an answer in place of the stream: a refusal when it says it is one, and not an answer
        // at all when it cannot be read as the service's (a proxy's page, JSON cut short)
        const refusal = await streamRefusal(response.clone());
        if (refusal !== null) {
          outcome = "error";
          finishReply(() => this.notAnswered(refusal || this.host.t("load.actionAnswer")));
        }
      }
      if (outcome === "ok") {
        if (!response.body) throw new Error("No response body");
        record.reader = response.body.getReader();
        await this.readBody(record, builder, write, restartIdle);
        // A cancelled reader ends the body quietly; a stop still counts as an abort.
        if (record.controller.signal.aborted) throw new DOMException("The operation was aborted", "AbortError");
        finishReply((content) => {
          if (content || builder.askUser) return content;
          this.fillers.set(reply.id, EMPTY_REPLY_TEXT);
          return EMPTY_REPLY_TEXT;
        });
        if (builder.done && !builder.content && !builder.askUser && builder.toolCalls.length === 0) {
          await this.fillFromHistory(convId, reply.id, request.userMessage.timestamp);
        }
      }
    } catch (error) {
      await this.onFailure(convId, record, reply.id, request.userMessage.timestamp, error, finishReply);
    } finally {
      this.closeOut(convId, record, request.text, outcome);
    }
  }

  /** What a reply that did not come shows: that it did not, and why. */
  private notAnswered(reason: string): string {
    return this.host.t("load.notDone", { what: this.host.t("chat.noReply"), detail: reason });
  }

  private async readBody(
    record: StreamRecord,
    builder: ReplyBuilder,
    write: (change: (messages: ChatMessage[]) => ChatMessage[]) => void,
    restartIdle: () => void,
  ): Promise<void> {
    const splitter = new StreamLineSplitter();
    const handle = (lines: string[]) => {
      for (const line of lines) {
        const event = parseEventLine(line);
        if (!event) continue;
        write((list) => builder.apply(event, list));
        if (event.type === "done") return;
      }
    };
    for (;;) {
      const { done, value } = await record.reader!.read();
      if (done) break;
      restartIdle();
      handle(splitter.push(value));
    }
    handle(splitter.finish());
  }

  private async onFailure(
    convId: string,
    record: StreamRecord,
    replyId: string,
    since: number,
    error: unknown,
    finishReply: (content: (current: string) => string) => void,
  ): Promise<void> {
    const isAbort = error instanceof DOMException && error.name === "AbortError";
    const ours = record.controller.signal.aborted;
    if ((isAbort || ours) && record.abortReason === RESUME_REASON) {
      finishReply((content) => content);
      this.recoverLater(convId, replyId, since, RESUME_RECOVERY_DELAY_MS);
      return;
    }
    if (ours) {
      finishReply((content) => content || "（已中止）");
      return;
    }
    if (isAbort) {
      finishReply((content) => content);
      this.recoverLater(convId, replyId, since, FAILURE_RECOVERY_DELAY_MS);
      return;
    }
    const message = actionErrorText(error, (key) => this.host.t(key));
    let hint = this.host.t("chat.backendServiceHint");
    // a backend that answers points at the upstream model; otherwise the service hint stays
    if (await probeHealth(this.host.apiBaseUrl(), 5000)) hint = this.host.t("chat.backendOnlineUpstreamHint");
    finishReply((content) => {
      if (content) return content;
      const filler = `连接失败：${message}\n\n${hint}`;
      this.fillers.set(replyId, filler);
      return filler;
    });
    this.recoverLater(convId, replyId, since, FAILURE_RECOVERY_DELAY_MS);
  }

  private closeOut(convId: string, record: StreamRecord, text: string, outcome: Outcome): void {
    if (record.idleTimer) clearTimeout(record.idleTimer);
    record.frame?.cancel();
    record.isStreaming = false;
    void record.reader?.cancel().catch(() => {});
    this.afterStreamSubTasks(convId);
    // A conversation deleted while it streamed keeps no cache behind.
    const conversation = this.host.getConversation(convId);
    if (conversation) this.host.store.saveMessages(convId, record.messages);
    if (this.host.openConvId() === convId) this.host.setShown(convId, record.messages);
    this.records.delete(convId);

    const count = (conversation?.messageCount ?? 0) + 2;
    this.host.updateConversation(convId, () => ({
      lastMessage: text.slice(0, 60),
      timestamp: Date.now(),
      messageCount: count,
      status: outcome === "error" ? "error" : outcome === "busy" ? "idle" : "completed",
    }));
    if (conversation && !conversation.titleGenerated && count <= 2) void this.generateTitle(convId, text);
    this.host.streamsChanged();
    if (!this.disposed) this.host.streamEnded(convId);
  }

  private async generateTitle(convId: string, message: string): Promise<void> {
    try {
      const response = await sendWrite(`${this.host.apiBaseUrl()}/api/sessions/generate-title`, { body: { message }, signal: timeLimit(15_000) });
      const endpoint = "/api/sessions/generate-title";
      const body = decodeAnswer(endpoint, titleShape, await readJson(endpoint, response));
      if (body.title) {
        const title = body.title;
        this.host.updateConversation(convId, () => ({ title, titleGenerated: true }));
      }
    } catch {
      // the conversation keeps its title
    }
  }

  private scheduleShow(convId: string, record: StreamRecord): void {
    if (record.frame) return;
    record.frame = scheduleFrame(() => {
      record.frame = null;
      if (this.host.openConvId() === convId) this.host.setShown(convId, record.messages);
    });
  }

  private async fetchHistory(convId: string): Promise<HistoryMessage[]> {
    return (await fetchJson(`${this.host.apiBaseUrl()}/api/sessions/${encodeURIComponent(convId)}/history`, historyAnswerShape)).messages;
  }

  /** Updates the reply in its conversation's own list: the shown one while open, else the cache. */
  private updateReplyInPlace(convId: string, replyId: string, found: HistoryMessage): boolean {
    const open = this.host.openConvId() === convId;
    const list = this.records.get(convId)?.messages ?? (open ? this.host.shownMessages() : this.host.store.messages(convId));
    const reply = list.find((m) => m.id === replyId);
    const current = reply && this.fillers.get(replyId) === reply.content ? "" : (reply?.content ?? "");
    if (!reply || (current && current.length >= found.content.length)) return false;
    this.fillers.delete(replyId);
    const chain = !reply.thinkingChain?.length && found.chain_summary?.length ? restoreChain(found.chain_summary) : undefined;
    const next = list.map((m) =>
      m.id === replyId ? { ...m, content: found.content, ...(chain ? { thinkingChain: chain } : {}) } : m,
    );
    const record = this.records.get(convId);
    if (record) record.messages = next;
    else if (open) this.host.setShown(convId, next);
    this.host.store.saveMessages(convId, next);
    return true;
  }

  private async fillFromHistory(convId: string, replyId: string, since: number): Promise<void> {
    try {
      const found = lastAssistantText(await this.fetchHistory(convId), since);
      if (found?.content) this.updateReplyInPlace(convId, replyId, found);
    } catch {
      // the reply keeps its warning
    }
  }

  private recoverLater(convId: string, replyId: string, since: number, delay: number): void {
    setTimeout(() => void this.recoverReply(convId, replyId, since), delay);
  }

  async recoverReply(convId: string, replyId: string, since: number): Promise<void> {
    let previous = "";
    let lastFailed = false;
    for (let attempt = 1; attempt <= RECOVERY_ATTEMPTS && !this.disposed; attempt++) {
      let found: HistoryMessage | undefined;
      try {
        found = lastAssistantText(await this.fetchHistory(convId), since);
        lastFailed = false;
      } catch {
        lastFailed = true;
      }
      if (found?.content) {
        this.updateReplyInPlace(convId, replyId, found);
        if (found.content.length <= previous.length) return;
        previous = found.content;
      }
      if (attempt === RECOVERY_ATTEMPTS) break;
      const wait = attempt <= 10 ? 3000 : attempt <= 20 ? 5000 : 8000;
      await new Promise((resolve) => setTimeout(resolve, wait));
    }
    if (lastFailed) log("warn", "SSE recovery polling exhausted");
  }

  // --- sub-agents -------------------------------------------------------------

  private subState(convId: string): SubAgentState {
    let state = this.subAgents.get(convId);
    if (!state) {
      state = { chips: [], tasks: [], delegating: false, pollTimer: null, pollDeadline: 0, clearTimer: null };
      this.subAgents.set(convId, state);
    }
    return state;
  }

  private setChip(convId: string, agentId: string, reason: string): void {
    if (!agentId) return;
    const state = this.subState(convId);
    const chip: SubAgentChip = { agentId, status: "delegating", reason, startTime: Date.now() };
    const index = state.chips.findIndex((c) => c.agentId === agentId);
    state.chips =
      index < 0
        ? [...state.chips, chip]
        : state.chips.map((c, i) => (i === index ? { ...c, status: "delegating", startTime: chip.startTime } : c));
    this.host.subAgentsChanged(convId);
  }

  private sideEffects(convId: string): ReplySideEffects {
    return {
      ...this.host.effects,
      agentHandoff: (agentId, reason) => {
        const state = this.subState(convId);
        if (state.chips.some((c) => c.agentId === agentId)) {
          state.chips = state.chips.map((c) => (c.agentId === agentId ? { ...c, status: "delegating" } : c));
          this.host.subAgentsChanged(convId);
        } else this.setChip(convId, agentId, reason);
      },
      toolStart: (tool, args) => {
        if (!DELEGATION_TOOLS.has(tool)) return;
        const s = (v: unknown) => (typeof v === "string" ? v : "");
        if (tool === "delegate_to_agent") this.setChip(convId, s(args.agent_id), s(args.reason));
        if (tool === "delegate_parallel" && Array.isArray(args.tasks)) {
          for (const task of args.tasks) {
            const delegated = anyObject.safeParse(task).data;
            if (delegated && s(delegated.agent_id)) this.setChip(convId, s(delegated.agent_id), s(delegated.reason));
          }
        }
        if (tool === "spawn_agent") {
          const agent = s(args.inherit_from) || s(args.agent_id) || `spawn_${Date.now()}`;
          this.setChip(convId, agent, s(args.task) || s(args.reason));
        }
        if (tool === "create_agent") this.setChip(convId, s(args.name), s(args.description));
        const state = this.subState(convId);
        if (!state.delegating) {
          state.delegating = true;
          this.startPolling(convId, SUBTASK_FIRST_POLL_MS, Infinity);
        }
      },
      toolEnd: (tool, isError, result) => {
        if (!DELEGATION_TOOLS.has(tool)) return;
        const failed = isError || (typeof result === "string" && result.startsWith("❌"));
        const state = this.subState(convId);
        state.chips = state.chips.map((c) =>
          c.status === "delegating" ? { ...c, status: failed ? "error" : "done" } : c,
        );
        state.delegating = false;
        this.stopPolling(state);
        this.host.subAgentsChanged(convId);
        void this.pollOnce(convId).then((tasks) => {
          if (tasks && tasks.length && tasks.every(isTaskFinished)) this.clearLater(convId);
        });
        if (tool === "create_agent" && !isError) this.host.reloadProfiles();
      },
    };
  }

  private async pollOnce(convId: string): Promise<SubTaskStatus[] | null> {
    try {
      const response = await apiFetch(
        `${this.host.apiBaseUrl()}/api/agents/sub-tasks?conversation_id=${encodeURIComponent(convId)}`,
      );
      // anything but a list is ignored; tasks that do not read are left out
      const tasks = subTasksShape.safeParse(await response.json()).data;
      if (!tasks) return null;
      const state = this.subState(convId);
      state.tasks = tasks;
      this.host.subAgentsChanged(convId);
      return state.tasks;
    } catch (error) {
      log("warn", "Sub-tasks poll failed", { error: String(error) });
      return null;
    }
  }

  private startPolling(convId: string, firstDelay: number, limitMs: number): void {
    const state = this.subState(convId);
    this.stopPolling(state);
    state.pollDeadline = Date.now() + limitMs;
    const tick = async () => {
      const tasks = await this.pollOnce(convId);
      if (state.pollTimer === null) return;
      if (tasks && tasks.length && tasks.every(isTaskFinished)) {
        this.stopPolling(state);
        state.delegating = false;
        if (limitMs !== Infinity) this.clearLater(convId);
        return;
      }
      if (Date.now() >= state.pollDeadline) {
        this.stopPolling(state);
        return;
      }
      state.pollTimer = setTimeout(() => void tick(), SUBTASK_POLL_MS);
    };
    state.pollTimer = setTimeout(() => void tick(), firstDelay);
  }

  private stopPolling(state: SubAgentState): void {
    if (state.pollTimer) clearTimeout(state.pollTimer);
    state.pollTimer = null;
  }

  private clearLater(convId: string): void {
    const state = this.subState(convId);
    if (state.clearTimer) clearTimeout(state.clearTimer);
    state.clearTimer = setTimeout(() => {
      state.clearTimer = null;
      state.tasks = [];
      state.chips = [];
      this.host.subAgentsChanged(convId);
    }, SUBTASK_CLEAR_MS);
  }

  private afterStreamSubTasks(convId: string): void {
    const state = this.subAgents.get(convId);
    if (!state) return;
    const running = state.tasks.some((t) => t.status === "starting" || t.status === "running");
    if (running) {
      this.startPolling(convId, 0, SUBTASK_AFTER_STREAM_LIMIT_MS);
      return;
    }
    this.stopPolling(state);
    state.delegating = false;
    if (this.host.openConvId() === convId) this.clearLater(convId);
  }
}

