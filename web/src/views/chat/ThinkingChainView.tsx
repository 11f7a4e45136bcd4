// A reply's reasoning, one foldable group per agent iteration.
import { Check, ChevronDown, ChevronRight, Loader2, SkipForward, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { ChainEntry, ThinkingGroup } from "./types";

const INLINE_RESULT_LIMIT = 120;

const seconds = (ms: number | undefined) => (ms ? (ms / 1000).toFixed(1) : "0");

function resultText(result: unknown): string {
  return typeof result === "string" ? result : JSON.stringify(result, null, 2) ?? "";
}

function ToolResult({ result }: { result: unknown }) {
  const [open, setOpen] = useState(false);
  const text = resultText(result);
  if (text.length < INLINE_RESULT_LIMIT) return <span className="chat-tool-result">{text}</span>;
  return (
    <span>
      <button type="button" className="chat-link-button" onClick={() => setOpen(!open)}>
        {open ? "收起" : "查看详情"}
      </button>
      {open && <pre className="chat-pre">{text}</pre>}
    </span>
  );
}

function StatusIcon({ status }: { status: "running" | "done" | "error" }) {
  if (status === "running") return <Loader2 size={12} className="animate-spin" aria-label="running" />;
  if (status === "error") return <X size={12} className="text-red-500" aria-label="error" />;
  return <Check size={12} className="text-green-600" aria-label="done" />;
}

function Entry({ entry, onSkip }: { entry: ChainEntry; onSkip: () => void }) {
  switch (entry.kind) {
    case "thinking":
      return (
        <div className="chat-chain-thinking">
          <span className="chat-chain-label">thinking</span>
          <div className="whitespace-pre-wrap">{entry.content}</div>
        </div>
      );
    case "text":
      return <div className="whitespace-pre-wrap">{entry.content}</div>;
    case "tool_start":
      return (
        <div className="chat-chain-tool flex items-center gap-1">
          <StatusIcon status={entry.status} />
          <span>{entry.description || entry.tool}</span>
          {entry.status === "running" && (
            <button type="button" className="chat-icon-button" title="Skip this step" onClick={onSkip}>
              <SkipForward size={12} />
            </button>
          )}
        </div>
      );
    case "tool_end":
      return (
        <div className="chat-chain-tool flex items-start gap-1">
          <StatusIcon status={entry.status} />
          <ToolResult result={entry.result} />
        </div>
      );
    case "compressed":
      return (
        <div className="chat-chain-compressed">
          上下文压缩: {Math.round(entry.beforeTokens / 1000)}k → {Math.round(entry.afterTokens / 1000)}k tokens
        </div>
      );
  }
}

export function ThinkingChainView({
  groups,
  streaming,
  onSkip,
}: {
  groups: ThinkingGroup[];
  streaming: boolean;
  onSkip: () => void;
}) {
  const { t } = useTranslation();
  const [overrides, setOverrides] = useState<Map<number, boolean>>(new Map());
  const endRef = useRef<HTMLDivElement>(null);
  const collapsedSignature = groups.map((g) => (g.collapsed ? 1 : 0)).join("");
  useEffect(() => setOverrides(new Map()), [collapsedSignature]);
  useEffect(() => {
    if (streaming) endRef.current?.scrollIntoView?.({ behavior: "smooth", block: "nearest" });
  });

  const folded = (g: ThinkingGroup) => overrides.get(g.iteration) ?? g.collapsed;
  const toggle = (g: ThinkingGroup) => setOverrides(new Map(overrides).set(g.iteration, !folded(g)));

  if (!streaming && groups.every(folded)) {
    const count = groups.reduce((n, g) => n + g.entries.length, 0);
    return (
      <button
        type="button"
        className="chat-chain-collapsed flex items-center gap-1"
        onClick={() => setOverrides(new Map(groups.map((g) => [g.iteration, false])))}
      >
        <ChevronRight size={14} />
        {t("chat.chainCollapsed", { count })}
      </button>
    );
  }

  return (
    <div className="chat-chain">
      {groups.map((group, index) => {
        const live = streaming && index === groups.length - 1;
        const secs = seconds(group.durationMs);
        if (group.entries.length === 0 && !live) {
          return (
            <div key={index} className="chat-chain-compact flex items-center gap-1">
              <Check size={12} /> {t("chat.processed", { seconds: secs })}
            </div>
          );
        }
        const open = live || !folded(group);
        return (
          <div key={index} className="chat-chain-group">
            <button type="button" className="chat-chain-header flex items-center gap-1" onClick={() => toggle(group)}>
              {open ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
              {live ? (
                <>
                  <Loader2 size={12} className="animate-spin" /> {t("chat.processing")}
                </>
              ) : group.hasThinking ? (
                t("chat.thoughtFor", { seconds: secs })
              ) : (
                t("chat.processed", { seconds: secs })
              )}
            </button>
            {open && (
              <div className="chat-chain-entries">
                {group.entries.map((entry, i) => (
                  <Entry key={i} entry={entry} onSkip={onSkip} />
                ))}
                {live && <span className="chat-cursor" aria-hidden="true" />}
              </div>
            )}
          </div>
        );
      })}
      <div ref={endRef} />
    </div>
  );
}
