// How an answer to an agent's question reads in the chat.
import type { AskOption, AskQuestion, AskUserPrompt } from "./types";

export function questionsOf(prompt: AskUserPrompt): AskQuestion[] {
  if (prompt.questions?.length) return prompt.questions;
  return [{ id: "__single__", prompt: prompt.question, options: prompt.options, allow_multiple: false }];
}

function labelOf(value: string, options: AskOption[] | undefined): string {
  if (value.startsWith("OTHER:")) return value.slice(6);
  return options?.find((o) => o.id === value)?.label ?? value;
}

export function formatAskAnswer(answer: string, prompt: AskUserPrompt): string {
  try {
    const parsed: unknown = JSON.parse(answer);
    if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) {
      const values = parsed as Record<string, unknown>;
      const parts = questionsOf(prompt)
        .filter((q) => values[q.id] !== undefined && values[q.id] !== null)
        .map((q) => {
          const raw = values[q.id];
          const list = Array.isArray(raw) ? raw.map(String) : [String(raw)];
          return `${q.prompt}: ${list.map((v) => labelOf(v, q.options)).join(", ")}`;
        });
      const text = parts.join(" | ");
      if (text) return text;
    }
  } catch {
    // not JSON: a plain answer
  }
  const options = prompt.options ?? prompt.questions?.[0]?.options;
  const option = options?.find((o) => o.id === answer);
  if (option) return option.label;
  if (answer.includes(",")) {
    const parts = answer.split(",");
    if (parts.every((p) => p.startsWith("OTHER:") || options?.some((o) => o.id === p))) {
      return parts.map((p) => labelOf(p, options)).join(", ");
    }
  }
  return answer;
}
