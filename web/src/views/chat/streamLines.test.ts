import { describe, expect, it } from "vitest";
import { ReplyBuilder } from "./replyBuilder";
import { StreamLineSplitter, parseEventLine, type StreamEvent } from "./streamLines";
import type { ChatMessage } from "./types";

const encoder = new TextEncoder();

function eventsOf(chunks: Uint8Array[]): StreamEvent[] {
  const splitter = new StreamLineSplitter();
  const lines = chunks.flatMap((c) => splitter.push(c)).concat(splitter.finish());
  return lines.map(parseEventLine).filter((e): e is StreamEvent => e !== null);
}

describe("stream lines", () => {
  const body =
    'data: {"type":"text_delta","content":"héllo 世界 🚀"}\n' +
    ": comment line\n" +
    "data: [DONE]\n" +
    "data: {not json\n" +
    'event: x\ndata: {"type":"thinking_delta","content":"想"}\r\n' +
    'data: {"type":"done"}';

  it("yields the same events wherever the body is split, even inside a multi-byte character", () => {
    const bytes = encoder.encode(body);
    const whole = eventsOf([bytes]);
    expect(whole.map((e) => e.type)).toEqual(["text_delta", "thinking_delta", "done"]);
    expect(whole[0].content).toBe("héllo 世界 🚀");
    for (let cut = 0; cut <= bytes.length; cut++) {
      expect(eventsOf([bytes.slice(0, cut), bytes.slice(cut)])).toEqual(whole);
    }
  });

  it("ignores lines that are not events", () => {
    for (const line of ["data: [DONE]", "text_delta", "data:{}", 'data: {"content":"no type"}', "data: [1,2]", "data: {"]) {
      expect(parseEventLine(line)).toBeNull();
    }
  });
});

describe("reply builder", () => {
  const user: ChatMessage = { id: "u", role: "user", content: "hi", timestamp: 1000 };
  const reply: ChatMessage = { id: "r", role: "assistant", content: "", timestamp: 1000, streaming: true };

  function run(events: object[], now = () => 2000): { list: ChatMessage[]; builder: ReplyBuilder } {
    const builder = new ReplyBuilder("r", {}, now);
    let list = [user, reply];
    for (const e of events) list = builder.apply(e as StreamEvent, list);
    return { list, builder };
  }

  it("appends an error event after the text so far and keeps streaming", () => {
    const { list } = run([
      { type: "text_delta", content: "partial" },
      { type: "error", message: "quota" },
    ]);
    expect(list[1].content).toBe("partial\n\n**错误**：quota");
    expect(list[1].streaming).toBe(true);
  });

  it("builds groups with thinking, tools and the pending compression", () => {
    const { list } = run([
      { type: "context_compressed", before_tokens: 9000, after_tokens: 3000 },
      { type: "iteration_start", iteration: 1 },
      { type: "thinking_start" },
      { type: "thinking_delta", content: "hmm" },
      { type: "thinking_end", duration_ms: 1200 },
      { type: "tool_call_start", tool: "read_file", args: { path: "a\\b\\c.txt" }, id: "t1" },
      { type: "tool_call_end", tool: "read_file", id: "t1", result: "Tool error: nope" },
      { type: "done" },
    ]);
    const group = list[1].thinkingChain![0];
    expect(group.entries.map((e) => e.kind)).toEqual(["compressed", "thinking", "tool_start", "tool_end"]);
    expect(group.durationMs).toBe(1200);
    expect(group.entries[2]).toMatchObject({ description: "Read c.txt", status: "error" });
    expect(list[1].toolCalls).toEqual([{ tool: "read_file", args: { path: "a\\b\\c.txt" }, id: "t1", status: "done", result: "Tool error: nope" }]);
    expect(list[1].streaming).toBe(false);
    expect(list[1].thinking).toBe("hmm");
  });

  it("moves an echoed insert before the reply instead of copying it", () => {
    const builder = new ReplyBuilder("r", {}, () => 5000);
    const inserted: ChatMessage = { id: "i", role: "user", content: "more", timestamp: 4000 };
    const list = builder.apply({ type: "user_insert", content: " more " }, [user, reply, inserted]);
    expect(list.map((m) => m.id)).toEqual(["u", "i", "r"]);
    const fresh = builder.apply({ type: "user_insert", content: "other" }, list);
    expect(fresh.map((m) => m.content)).toEqual(["hi", "more", "other", ""]);
  });

  it("completes plans: earlier unfinished ones on a new plan, in-progress ones on done", () => {
    const old: ChatMessage = { id: "o", role: "assistant", content: "", timestamp: 1, todo: { status: "in_progress", steps: [] } };
    const builder = new ReplyBuilder("r", {}, () => 1);
    let list = builder.apply({ type: "todo_created", plan: { status: "in_progress", steps: [{ id: "s1" }, { id: "s2" }] } }, [old, user, reply]);
    expect(list[0].todo?.status).toBe("completed");
    list = builder.apply({ type: "todo_step_updated", stepId: "s1", status: "completed" }, list);
    expect(list[2].todo?.status).toBe("in_progress");
    list = builder.apply({ type: "todo_step_updated", stepIdx: 1, status: "skipped" }, list);
    expect(list[2].todo?.status).toBe("completed");
  });

  it("turns a multiple-choice question without questions into one question", () => {
    const { list } = run([{ type: "ask_user", question: "Pick", options: [{ id: "a", label: "A" }], allow_multiple: true }]);
    expect(list[1].askUser?.questions).toEqual([
      { id: "__single__", prompt: "Pick", options: [{ id: "a", label: "A" }], allow_multiple: true },
    ]);
  });

  it("puts the reply after a notice on an agent switch", () => {
    const { list } = run([{ type: "text_delta", content: "x" }, { type: "agent_switch", agentName: "Coder", reason: "code" }]);
    expect(list.map((m) => m.role)).toEqual(["user", "system", "assistant"]);
    expect(list[1].content).toBe("Agent 切换到：Coder — code");
    expect(list[2]).toMatchObject({ agentName: "Coder", content: "x", streaming: true });
  });
});
