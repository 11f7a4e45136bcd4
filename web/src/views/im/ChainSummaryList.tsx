// The folded summary of a bot reply's reasoning: compression, thinking preview and tool calls per step.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { ChainSummaryItem } from "./imModel";

export function ChainSummaryList({ items }: { items: ChainSummaryItem[] }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  return (
    <div className="im-chain text-xs text-muted-foreground">
      <button type="button" className="btn-link" onClick={() => setOpen(!open)} aria-expanded={open}>
        {t("chat.chainSummary")} ({items.length}) {open ? "▼" : "▶"}
      </button>
      {open &&
        items.map((item, index) => (
          <div key={index} className="im-chain-item">
            {item.context_compressed && (
              <div>
                {t("chat.contextCompressed", {
                  before: Math.round((item.context_compressed.before_tokens ?? 0) / 1000),
                  after: Math.round((item.context_compressed.after_tokens ?? 0) / 1000),
                })}
              </div>
            )}
            {item.thinking_preview && (
              <div>
                {t("chat.thoughtFor", { seconds: ((item.thinking_duration_ms ?? 0) / 1000).toFixed(1) })} —{" "}
                {item.thinking_preview}
              </div>
            )}
            {(item.tools ?? []).map((tool, toolIndex) => (
              <div key={toolIndex} className="font-mono">
                {tool.name}
                {tool.input_preview ? `: ${tool.input_preview}` : ""}
              </div>
            ))}
          </div>
        ))}
    </div>
  );
}
