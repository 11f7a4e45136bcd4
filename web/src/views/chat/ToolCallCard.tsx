// Tool calls of a reply that has no reasoning chain.
import { Check, Loader2, X } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { ToolCallRecord } from "./types";

const pretty = (value: unknown) => (typeof value === "string" ? value : JSON.stringify(value, null, 2) ?? "");

const failed = (call: ToolCallRecord) => typeof call.result === "string" && call.result.startsWith("Tool error");

function Call({ call }: { call: ToolCallRecord }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  return (
    <div className="chat-tool-call">
      <button type="button" className="flex items-center gap-1" onClick={() => setOpen(!open)}>
        {call.status === "running" ? <Loader2 size={12} className="animate-spin" /> : failed(call) ? <X size={12} /> : <Check size={12} />}
        <span>{call.tool}</span>
      </button>
      {open && (
        <div>
          <div className="chat-small-label">{t("chat.args")}</div>
          <pre className="chat-pre">{JSON.stringify(call.args, null, 2)}</pre>
          <div className="chat-small-label">{t("chat.result")}</div>
          <pre className="chat-pre max-h-[200px] overflow-auto">{pretty(call.result)}</pre>
        </div>
      )}
    </div>
  );
}

export function ToolCallCard({ calls }: { calls: ToolCallRecord[] }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const icon = calls.some(failed) ? <X size={14} /> : calls.some((c) => c.status === "running") ? <Loader2 size={14} className="animate-spin" /> : <Check size={14} />;
  const counts = new Map<string, number>();
  for (const call of calls) counts.set(call.tool, (counts.get(call.tool) ?? 0) + 1);
  const summary = [...counts].map(([name, n]) => (n > 1 ? `${name}×${n}` : name)).join(", ");
  return (
    <div className="chat-tool-card">
      <div className="flex items-center gap-2">
        {icon}
        <span>
          {t("chat.toolCallLabel")} {calls.length > 1 ? `${calls.length} ` : calls[0]?.tool}
        </span>
        {calls.length > 1 && <span className="chat-muted truncate">{summary}</span>}
        <button type="button" className="chat-link-button ml-auto" onClick={() => setOpen(!open)}>
          {open ? t("chat.collapse") : t("chat.expand")}
        </button>
      </div>
      {open && calls.map((call, i) => <Call key={call.id ?? i} call={call} />)}
    </div>
  );
}
