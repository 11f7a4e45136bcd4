// The backend's session history: its messages as chat messages, restored thinking chains and the merge into local copies.
import { z } from "zod";
import { answerList, shownList } from "../../api/shapes";
import { artifactShape, askUserShape, chainItemShape } from "./replyParts";
import type { ChainSummaryItem, ChatArtifact, ChatMessage, ThinkingGroup } from "./types";

export interface HistoryMessage {
  id: string;
  role: ChatMessage["role"];
  content: string;
  timestamp: number;
  chain_summary?: ChainSummaryItem[] | null;
  artifacts?: ChatArtifact[] | null;
  ask_user?: ChatMessage["askUser"];
}

/** A stored conversation's answer: its messages, each with what its reply showed beside the text. */
export const historyAnswerShape = z.object({
  messages: answerList(
    z.object({
      id: z.string(),
      role: z.enum(["user", "assistant", "system"]).catch("assistant"),
      content: z.string().catch(""),
      timestamp: z.number().catch(0),
      chain_summary: shownList(chainItemShape),
      artifacts: shownList(artifactShape),
      ask_user: askUserShape.nullish(),
    }),
  ),
}) satisfies z.ZodType<{ messages: HistoryMessage[] }>;

export function restoreChain(summary: ChainSummaryItem[]): ThinkingGroup[] {
  return summary.map((item, index) => {
    const iteration = item.iteration ?? index + 1;
    const group: ThinkingGroup = {
      iteration,
      entries: [],
      toolCalls: [],
      hasThinking: !!item.thinking_preview,
      durationMs: item.thinking_duration_ms,
      collapsed: true,
    };
    if (item.thinking_preview) group.entries.push({ kind: "thinking", content: item.thinking_preview });
    for (const tool of item.tools ?? []) {
      const toolId = `restored-${iteration}-${tool.name}`;
      const result = tool.result_preview || tool.input_preview || "";
      group.entries.push({ kind: "tool_end", toolId, tool: tool.name, result, status: "done" });
      group.toolCalls.push({ toolId, tool: tool.name, args: {}, status: "done", description: tool.input_preview ?? "", result });
    }
    if (item.context_compressed) {
      group.entries.push({
        kind: "compressed",
        beforeTokens: item.context_compressed.before_tokens,
        afterTokens: item.context_compressed.after_tokens,
      });
    }
    return group;
  });
}

export function fromHistory(message: HistoryMessage): ChatMessage {
  const result: ChatMessage = { id: message.id, role: message.role, content: message.content ?? "", timestamp: message.timestamp };
  if (message.chain_summary?.length) result.thinkingChain = restoreChain(message.chain_summary);
  if (message.artifacts?.length) result.artifacts = message.artifacts;
  if (message.ask_user) {
    result.askUser = message.ask_user;
    result.content = "";
  }
  return result;
}

/** The history's last assistant message with text, among those not older than the given user time when there are any. */
export function lastAssistantText(history: HistoryMessage[], since: number): HistoryMessage | undefined {
  const withText = history.filter((m) => m.role === "assistant" && typeof m.content === "string" && m.content !== "");
  const recent = withText.filter((m) => m.timestamp >= since);
  const pool = recent.length ? recent : withText;
  return pool[pool.length - 1];
}

const emptyGroup = (g: ThinkingGroup) => g.entries.length === 0 && !g.durationMs;

/** Pairs the k-th local and backend assistant messages and fills what the local copy lacks; same list when unchanged. */
export function mergeServerHistory(local: ChatMessage[], server: HistoryMessage[]): ChatMessage[] {
  const serverReplies = server.filter((m) => m.role === "assistant");
  let k = 0;
  let changed = false;
  const merged = local.map((message) => {
    if (message.role !== "assistant") return message;
    const remote = serverReplies[k++];
    if (!remote) return message;
    const next = { ...message };
    let touched = false;
    if (!message.askUser && remote.content && (!message.content || message.content.length < remote.content.length)) {
      next.content = remote.content;
      touched = true;
    }
    const chain = message.thinkingChain ?? null;
    if (remote.chain_summary?.length && (!chain?.length || chain.some(emptyGroup))) {
      next.thinkingChain = restoreChain(remote.chain_summary);
      touched = true;
    } else if (chain?.some(emptyGroup)) {
      const kept = chain.filter((g) => !emptyGroup(g));
      next.thinkingChain = kept.length ? kept : null;
      touched = true;
    }
    if (!message.artifacts?.length && remote.artifacts?.length) {
      next.artifacts = remote.artifacts;
      touched = true;
    }
    if (!touched) return message;
    changed = true;
    return next;
  });
  return changed ? merged : local;
}
