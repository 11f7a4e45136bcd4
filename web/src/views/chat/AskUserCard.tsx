// A question the agent asks, with lettered options, a free-text answer and, once answered, the answer.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { formatAskAnswer, questionsOf } from "./formatAskAnswer";
import type { AskQuestion, AskUserPrompt } from "./types";

const letter = (i: number) => (i < 26 ? String.fromCharCode(65 + i) : String(i + 1));

interface Answer {
  selected: string[];
  text: string;
  typing: boolean;
}

function answerValue(q: AskQuestion, a: Answer): string[] {
  const values = [...a.selected];
  if (a.text.trim()) values.push(`OTHER:${a.text.trim()}`);
  return q.allow_multiple ? values : values.slice(0, 1);
}

export function AskUserCard({ prompt, onAnswer }: { prompt: AskUserPrompt; onAnswer: (raw: string) => void }) {
  const { t } = useTranslation();
  const questions = questionsOf(prompt);
  const [answers, setAnswers] = useState<Record<string, Answer>>({});
  const get = (q: AskQuestion): Answer => answers[q.id] ?? { selected: [], text: "", typing: !q.options?.length };
  const set = (q: AskQuestion, a: Answer) => setAnswers((all) => ({ ...all, [q.id]: a }));

  if (prompt.answered) {
    return (
      <div className="chat-ask-card">
        <div className="font-medium">{prompt.question}</div>
        <div className="chat-muted">
          {t("chat.answered")}
          {formatAskAnswer(prompt.answer ?? "", prompt)}
        </div>
      </div>
    );
  }

  const single = questions.length === 1;
  const needsSubmit = !single || questions.some((q) => q.allow_multiple || !q.options?.length);
  const anyAnswer = questions.some((q) => get(q).selected.length > 0 || get(q).text.trim() !== "");

  const submit = () => {
    if (single) {
      const q = questions[0];
      const a = get(q);
      if (!a.selected.length) {
        if (a.text.trim()) onAnswer(a.text.trim());
        return;
      }
      onAnswer(q.allow_multiple ? answerValue(q, a).join(",") : a.selected[0]);
      return;
    }
    const result: Record<string, string | string[]> = {};
    for (const q of questions) {
      const values = answerValue(q, get(q));
      if (values.length) result[q.id] = q.allow_multiple ? values : values[0];
    }
    onAnswer(JSON.stringify(result));
  };

  const choose = (q: AskQuestion, id: string) => {
    const a = get(q);
    if (q.allow_multiple) {
      const selected = a.selected.includes(id) ? a.selected.filter((s) => s !== id) : [...a.selected, id];
      set(q, { ...a, selected });
      return;
    }
    if (a.selected.includes(id)) {
      set(q, { ...a, selected: [] });
      return;
    }
    set(q, { ...a, selected: [id] });
    if (single) onAnswer(id);
  };

  return (
    <div className="chat-ask-card">
      {!single && <div className="font-medium">{prompt.question}</div>}
      {questions.map((q) => {
        const a = get(q);
        return (
          <div key={q.id} className="chat-ask-question">
            <div>
              {q.prompt}
              {q.allow_multiple && ` (${t("chat.multiSelect", "可多选")})`}
            </div>
            <div className="flex flex-col gap-1">
              {(q.options ?? []).map((option, i) => {
                const on = a.selected.includes(option.id);
                return (
                  <button
                    type="button"
                    key={option.id}
                    className={`chat-ask-option ${on ? "chat-ask-option-on" : ""}`}
                    aria-pressed={on}
                    onClick={() => choose(q, option.id)}
                  >
                    <span className="chat-ask-letter">{on ? (q.allow_multiple ? "✓" : "●") : letter(i)}</span>
                    {option.label}
                  </button>
                );
              })}
              {q.options?.length && !a.typing ? (
                <button type="button" className="chat-ask-other" onClick={() => set(q, { ...a, typing: true })}>
                  … {t("chat.otherOption", "其他（手动输入）")}
                </button>
              ) : null}
              {a.typing && (
                <input
                  className="chat-input"
                  placeholder={t("chat.askPlaceholder")}
                  value={a.text}
                  onChange={(e) => set(q, { ...a, text: e.target.value })}
                  onKeyDown={(e) => {
                    if (e.key === "Escape") set(q, { ...a, typing: false });
                    if (e.key === "Enter" && single && a.text.trim()) {
                      e.preventDefault();
                      submit();
                    }
                  }}
                />
              )}
            </div>
          </div>
        );
      })}
      {needsSubmit && (
        <button type="button" className="btn btn-primary" disabled={!anyAnswer} onClick={submit}>
          {t("chat.submitAnswer", "提交")}
        </button>
      )}
    </div>
  );
}
