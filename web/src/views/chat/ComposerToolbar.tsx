// The composer's toolbar: attachments and voice, execution mode, thinking mode and depth, context ring and the send button.
import { Bot, ListChecks, Mic, MicOff, Paperclip, Search, Send, Square, ListPlus } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { ChatMode, ThinkingDepth, ThinkingMode } from "./types";

const MODES: { id: ChatMode; label: string; title: string; desc: string; Icon: typeof Bot }[] = [
  { id: "agent", label: "Agent", title: "Agent Mode", desc: "直接执行任务", Icon: Bot },
  { id: "plan", label: "Plan", title: "Plan Mode", desc: "先规划再执行", Icon: ListChecks },
  { id: "ask", label: "Ask", title: "Ask Mode", desc: "只读分析模式", Icon: Search },
];
const NEXT_THINKING: Record<ThinkingMode, ThinkingMode> = { auto: "on", on: "off", off: "auto" };
const NEXT_DEPTH: Record<ThinkingDepth, ThinkingDepth> = { low: "medium", medium: "high", high: "low" };
const DEPTH_LEVEL: Record<ThinkingDepth, number> = { low: 1, medium: 2, high: 3 };
const cap = (s: string) => s[0].toUpperCase() + s.slice(1);

const compact = (n: number) => (n >= 1000 ? `${(n / 1000).toFixed(1)}K` : String(n));

export function ContextRing({ tokens, limit }: { tokens: number; limit: number }) {
  if (!(tokens > 0 && limit > 0)) return null;
  const share = Math.min(1, tokens / limit);
  const colour = share > 0.95 ? "#ef4444" : share > 0.8 ? "#f59e0b" : share > 0.5 ? "#3b82f6" : "#999";
  const circumference = 2 * Math.PI * 9;
  return (
    <span title={`${(share * 100).toFixed(1)}% · ${compact(tokens)} / ${compact(limit)} context used`} data-testid="context-ring">
      <svg width="22" height="22" viewBox="0 0 22 22">
        <circle cx="11" cy="11" r="9" fill="none" stroke="currentColor" strokeOpacity="0.15" strokeWidth="2" />
        <circle
          cx="11"
          cy="11"
          r="9"
          fill="none"
          stroke={colour}
          strokeWidth="2"
          strokeDasharray={`${share * circumference} ${circumference}`}
          transform="rotate(-90 11 11)"
        />
      </svg>
    </span>
  );
}

export interface ToolbarProps {
  mode: ChatMode;
  setMode: (mode: ChatMode) => void;
  thinkingMode: ThinkingMode;
  setThinkingMode: (mode: ThinkingMode) => void;
  depth: ThinkingDepth;
  setDepth: (depth: ThinkingDepth) => void;
  contextTokens: number;
  contextLimit: number;
  recording: boolean;
  onAttach: () => void;
  onVoice: () => void;
  action: "send" | "stop" | "queue";
  actionDisabled: boolean;
  orgRunning: boolean;
  onAction: () => void;
}

export function ComposerToolbar(props: ToolbarProps) {
  const { t } = useTranslation();
  const [modeMenu, setModeMenu] = useState(false);
  const current = MODES.find((m) => m.id === props.mode) ?? MODES[0];
  const level = DEPTH_LEVEL[props.depth];
  const actionTitle = props.orgRunning
    ? "组织处理中..."
    : props.action === "stop"
      ? t("chat.stopGeneration")
      : props.action === "queue"
        ? t("chat.queueHint")
        : t("chat.send");
  return (
    <div className="chat-toolbar flex items-center gap-1">
      <button type="button" className="chat-icon-button" title={t("chat.attach")} onClick={props.onAttach}>
        <Paperclip size={16} />
      </button>
      <button
        type="button"
        className="chat-icon-button"
        title={props.recording ? t("chat.stopRecording") : t("chat.voice")}
        onClick={props.onVoice}
      >
        {props.recording ? <MicOff size={16} /> : <Mic size={16} />}
      </button>
      <span className="relative">
        <button
          type="button"
          className={`chat-chip-button ${props.mode !== "agent" ? "chat-active" : ""}`}
          title={current.title}
          onClick={() => setModeMenu(!modeMenu)}
        >
          <current.Icon size={14} /> {current.label}
        </button>
        {modeMenu && (
          <div className="chat-menu absolute bottom-full left-0" role="menu">
            <div className="chat-menu-heading">执行模式</div>
            {MODES.map((m) => (
              <button
                type="button"
                role="menuitem"
                key={m.id}
                className="chat-menu-item"
                onClick={() => {
                  props.setMode(m.id);
                  setModeMenu(false);
                }}
              >
                <m.Icon size={14} /> {m.label} <span className="chat-muted">{m.desc}</span>
              </button>
            ))}
          </div>
        )}
      </span>
      <button
        type="button"
        className={`chat-chip-button ${props.thinkingMode === "on" ? "chat-active" : props.thinkingMode === "off" ? "opacity-50" : ""}`}
        title={t(`chat.thinking${cap(props.thinkingMode)}`)}
        onClick={() => props.setThinkingMode(NEXT_THINKING[props.thinkingMode])}
      >
        {props.thinkingMode === "auto" ? "Auto" : props.thinkingMode === "on" ? "Think" : "NoThink"}
      </button>
      {props.thinkingMode !== "off" && (
        <button
          type="button"
          className="chat-chip-button"
          title={`${t(`chat.depthTip${cap(props.depth)}`)}\n${t("chat.depthClickToSwitch")}`}
          onClick={() => props.setDepth(NEXT_DEPTH[props.depth])}
        >
          <span className="inline-flex items-end gap-[1px]" aria-hidden="true">
            {[1, 2, 3].map((bar) => (
              <span key={bar} style={{ width: 3, height: 4 + bar * 3, background: "currentColor", opacity: bar <= level ? 1 : 0.25 }} />
            ))}
          </span>
          {t(`chat.depth${cap(props.depth)}`)}
        </button>
      )}
      <span className="ml-auto flex items-center gap-1">
        <ContextRing tokens={props.contextTokens} limit={props.contextLimit} />
        <button
          type="button"
          className="chat-send-button"
          title={actionTitle}
          aria-label={actionTitle}
          disabled={props.actionDisabled || props.orgRunning}
          onClick={props.onAction}
        >
          {props.action === "stop" ? <Square size={16} /> : props.action === "queue" ? <ListPlus size={16} /> : <Send size={16} />}
        </button>
      </span>
    </div>
  );
}
