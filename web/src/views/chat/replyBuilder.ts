// Turns the stream's events into the state of one reply and writes it into the conversation's messages.
import { decodeOrNull } from "../../api/decode";
import { describeToolCall } from "./describeToolCall";
import { newId } from "./ids";
import { artifactShape, askUserShape, planShape } from "./replyParts";
import type { StreamEvent } from "./streamLines";
import {
  isPlanUnfinished,
  type AskUserPrompt,
  type ChainEntry,
  type ChatArtifact,
  type ChatMessage,
  type SecurityRequest,
  type ThinkingGroup,
  type TodoPlan,
  type ToolCallRecord,
} from "./types";

export interface ReplySideEffects {
  securityConfirm?: (request: SecurityRequest) => void;
  uiPreference?: (theme: unknown, language: unknown) => void;
  contextUsage?: (tokens: number | undefined, limit: number | undefined) => void;
  toolStart?: (tool: string, args: Record<string, unknown>) => void;
  toolEnd?: (tool: string, isError: boolean, result: unknown) => void;
  agentHandoff?: (agentId: string, reason: string) => void;
}

const INSERT_ECHO_WINDOW_MS = 10_000;

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function record(value: unknown): Record<string, unknown> {
  return value && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

function completePlan(plan: TodoPlan): TodoPlan {
  return { ...plan, status: "completed" };
}

export class ReplyBuilder {
  content = "";
  thinking = "";
  agentName: string | undefined;
  toolCalls: ToolCallRecord[] = [];
  plan: TodoPlan | null = null;
  askUser: AskUserPrompt | null = null;
  artifacts: ChatArtifact[] = [];
  groups: ThinkingGroup[] = [];
  done = false;
  private pendingCompression: ChainEntry | null = null;
  private thinkingStartedAt = 0;
  private currentThinking = "";

  constructor(
    readonly replyId: string,
    private readonly effects: ReplySideEffects = {},
    private readonly now: () => number = Date.now,
  ) {}

  /** Applies one event to the state and returns the conversation's messages after it. */
  apply(event: StreamEvent, messages: ChatMessage[]): ChatMessage[] {
    let list = messages;
    switch (event.type) {
      case "heartbeat":
        return list;
      case "user_insert":
        return this.placeInsertEcho(text(event.content).trim(), list);
      case "agent_switch":
        return this.switchAgent(event, list);
      case "context_compressed":
        this.pendingCompression = {
          kind: "compressed",
          beforeTokens: Number(event.before_tokens) || 0,
          afterTokens: Number(event.after_tokens) || 0,
        };
        break;
      case "iteration_start":
        this.openGroup(Number(event.iteration) || this.groups.length + 1);
        break;
      case "thinking_start":
        this.thinkingStartedAt = this.now();
        this.currentThinking = "";
        if (!this.current()) this.openGroup(this.groups.length + 1);
        break;
      case "thinking_delta":
        this.thinking += text(event.content);
        this.currentThinking += text(event.content);
        break;
      case "thinking_end":
        this.endThinking(event);
        break;
      case "chain_text": {
        const group = this.current() ?? this.openGroup(this.groups.length + 1);
        const content = text(event.content);
        if (content) group.entries.push({ kind: "text", content });
        break;
      }
      case "text_delta":
        this.content += text(event.content);
        break;
      case "text":
        this.content += text(event.content) || text(event.text);
        break;
      case "tool_call_start":
        this.startTool(event);
        break;
      case "tool_call_end":
        this.endTool(event);
        break;
      case "todo_created": {
        const plan = decodeOrNull("chat stream todo_created", planShape, event.plan);
        if (!plan) break;
        this.plan = plan;
        list = list.map((m) => (m.id !== this.replyId && isPlanUnfinished(m.todo) ? { ...m, todo: completePlan(m.todo) } : m));
        break;
      }
      case "todo_step_updated":
        this.updateStep(event);
        break;
      case "todo_completed":
        if (this.plan) this.plan = completePlan(this.plan);
        break;
      case "todo_cancelled":
        if (this.plan) this.plan = { ...this.plan, status: "cancelled" };
        break;
      case "security_confirm":
        this.effects.securityConfirm?.({
          tool: text(event.tool),
          args: record(event.args),
          reason: text(event.reason),
          riskLevel: text(event.risk_level),
          needsSandbox: event.needs_sandbox === true,
          toolId: text(event.id),
        });
        break;
      case "ask_user":
        // a question with options of which none can be read is not shown
        this.askUser = decodeOrNull("chat stream ask_user", askUserShape, event);
        break;
      case "ui_preference":
        this.effects.uiPreference?.(event.theme, event.language);
        break;
      case "artifact": {
        const artifact = decodeOrNull("chat stream artifact", artifactShape, event);
        if (artifact) this.artifacts.push(artifact);
        break;
      }
      case "agent_handoff":
        this.effects.agentHandoff?.(text(event.to_agent), text(event.reason));
        break;
      case "error":
        this.content += `\n\n**错误**：${text(event.message)}`;
        break;
      case "done":
        this.finish(record(event.usage));
        list = list.map((m) => (m.id !== this.replyId && isPlanUnfinished(m.todo) ? { ...m, todo: completePlan(m.todo) } : m));
        break;
      default:
        break;
    }
    return this.writeInto(list, event.type !== "done");
  }

  /** The reply's fields as the current state gives them. */
  snapshot(streaming: boolean): Partial<ChatMessage> {
    return {
      content: this.content,
      thinking: this.thinking || null,
      agentName: this.agentName,
      toolCalls: this.toolCalls.length ? this.toolCalls.map((c) => ({ ...c })) : null,
      todo: this.plan ? { ...this.plan, steps: this.plan.steps?.map((s) => ({ ...s })) } : null,
      askUser: this.askUser,
      artifacts: this.artifacts.length ? [...this.artifacts] : null,
      thinkingChain: this.groups.length
        ? this.groups.map((g) => ({ ...g, entries: [...g.entries], toolCalls: g.toolCalls.map((c) => ({ ...c })) }))
        : null,
      streaming,
    };
  }

  writeInto(messages: ChatMessage[], streaming: boolean): ChatMessage[] {
    const fields = this.snapshot(streaming);
    return messages.map((m) => (m.id === this.replyId ? { ...m, ...fields } : m));
  }

  private current(): ThinkingGroup | undefined {
    return this.groups[this.groups.length - 1];
  }

  private openGroup(iteration: number): ThinkingGroup {
    const group: ThinkingGroup = { iteration, entries: [], toolCalls: [], hasThinking: false, collapsed: false };
    if (this.pendingCompression) {
      group.entries.push(this.pendingCompression);
      this.pendingCompression = null;
    }
    this.groups.push(group);
    return group;
  }

  private endThinking(event: StreamEvent): void {
    const duration = Number(event.duration_ms) || this.now() - this.thinkingStartedAt;
    const hasThinking = typeof event.has_thinking === "boolean" ? event.has_thinking : this.currentThinking !== "";
    const group = this.current();
    if (!group) return;
    group.durationMs = duration;
    if (hasThinking && this.currentThinking) {
      group.entries.push({ kind: "thinking", content: this.currentThinking });
      group.hasThinking = true;
    }
  }

  private startTool(event: StreamEvent): void {
    const tool = text(event.tool);
    const args = record(event.args);
    this.effects.toolStart?.(tool, args);
    const id = typeof event.id === "string" && event.id ? event.id : undefined;
    this.toolCalls.push({ tool, args, status: "running", id });
    const group = this.current() ?? this.openGroup(this.groups.length + 1);
    const toolId = id ?? newId();
    const description = describeToolCall(tool, args);
    group.toolCalls.push({ toolId, tool, args, status: "running", description });
    group.entries.push({ kind: "tool_start", toolId, tool, args, description, status: "running" });
  }

  private endTool(event: StreamEvent): void {
    const tool = text(event.tool);
    const id = typeof event.id === "string" && event.id ? event.id : undefined;
    const result = event.result;
    const isError = event.is_error === true || (typeof result === "string" && result.startsWith("Tool error"));
    this.effects.toolEnd?.(tool, event.is_error === true, result);
    const outcome: "done" | "error" = isError ? "error" : "done";
    const matches = (callId: string | undefined, callTool: string, running: boolean) =>
      id ? callId === id : callTool === tool && running;
    const call = this.toolCalls.find((c) => matches(c.id, c.tool, c.status === "running"));
    if (call) {
      call.result = result;
      call.status = "done";
    }
    const group = this.current();
    if (!group) return;
    const groupCall = group.toolCalls.find((c) => matches(c.toolId, c.tool, c.status === "running"));
    if (groupCall) {
      groupCall.status = outcome;
      groupCall.result = result;
    }
    group.entries = group.entries.map((e) =>
      e.kind === "tool_start" && e.status === "running" && matches(e.toolId, e.tool, true) ? { ...e, status: outcome } : e,
    );
    group.entries.push({ kind: "tool_end", toolId: id ?? "", tool, result, status: outcome });
  }

  private updateStep(event: StreamEvent): void {
    if (!this.plan) return;
    const steps = [...(this.plan.steps ?? [])];
    const index =
      event.stepId !== undefined && event.stepId !== null
        ? steps.findIndex((s) => s.id === event.stepId)
        : typeof event.stepIdx === "number"
          ? event.stepIdx
          : -1;
    if (index < 0 || index >= steps.length) return;
    steps[index] = { ...steps[index], status: text(event.status) };
    const allEnded = steps.every((s) => s.status === "completed" || s.status === "skipped" || s.status === "failed");
    this.plan = { ...this.plan, steps, status: allEnded ? "completed" : this.plan.status };
  }

  private finish(usage: Record<string, unknown>): void {
    this.done = true;
    const tokens = typeof usage.context_tokens === "number" ? usage.context_tokens : undefined;
    const limit = typeof usage.context_limit === "number" ? usage.context_limit : undefined;
    if (tokens !== undefined || limit !== undefined) this.effects.contextUsage?.(tokens, limit);
    if (this.plan?.status === "in_progress") this.plan = completePlan(this.plan);
  }

  private placeInsertEcho(content: string, messages: ChatMessage[]): ChatMessage[] {
    if (!content) return messages;
    const replyIndex = messages.findIndex((m) => m.id === this.replyId);
    const now = this.now();
    const echoIndex = messages.findIndex(
      (m) => m.role === "user" && m.content === content && now - m.timestamp < INSERT_ECHO_WINDOW_MS,
    );
    if (echoIndex >= 0 && replyIndex >= 0 && echoIndex < replyIndex) return messages;
    if (echoIndex >= 0 && replyIndex >= 0) {
      const list = [...messages];
      const [echo] = list.splice(echoIndex, 1);
      list.splice(replyIndex, 0, echo);
      return list;
    }
    if (echoIndex >= 0) return messages;
    const inserted: ChatMessage = { id: newId(), role: "user", content, timestamp: now };
    if (replyIndex < 0) return [...messages, inserted];
    return [...messages.slice(0, replyIndex), inserted, ...messages.slice(replyIndex)];
  }

  private switchAgent(event: StreamEvent, messages: ChatMessage[]): ChatMessage[] {
    this.agentName = text(event.agentName);
    const reply = messages.find((m) => m.id === this.replyId);
    const reason = text(event.reason);
    const notice: ChatMessage = {
      id: newId(),
      role: "system",
      content: `Agent 切换到：${this.agentName}${reason ? ` — ${reason}` : ""}`,
      timestamp: this.now(),
    };
    const rest = messages.filter((m) => m.id !== this.replyId);
    const list = reply ? [...rest, notice, reply] : [...rest, notice];
    return this.writeInto(list, true);
  }
}
