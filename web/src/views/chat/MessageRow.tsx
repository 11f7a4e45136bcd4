// One message of the conversation, in the flat or the bubble layout.
import { ChevronDown, ChevronRight } from "lucide-react";
import { memo, useState } from "react";
import { useTranslation } from "react-i18next";
import { ArtifactCard, type PreviewImage } from "./ArtifactCard";
import { AskUserCard } from "./AskUserCard";
import { AttachmentChips } from "./AttachmentChips";
import { MarkdownText } from "../../ui/MarkdownText";
import { stripSummaryMarkers } from "./stripSummaryMarkers";
import { ThinkingChainView } from "./ThinkingChainView";
import { ToolCallCard } from "./ToolCallCard";
import type { ChatMessage } from "./types";

export type DisplayMode = "flat" | "bubble";

export function clockTime(timestamp: number): string {
  const d = new Date(timestamp);
  return `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
}

function ThinkingBlock({ text }: { text: string }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  return (
    <div className="chat-thinking-block">
      <button type="button" className="flex items-center gap-1" onClick={() => setOpen(!open)}>
        {open ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
        {t("chat.thinkingBlock")}
      </button>
      {open && <div className="chat-muted whitespace-pre-wrap">{text}</div>}
    </div>
  );
}

export interface MessageRowProps {
  message: ChatMessage;
  displayMode: DisplayMode;
  showChain: boolean;
  apiBaseUrl: string;
  onSkip: () => void;
  onAnswer: (message: ChatMessage, raw: string) => void;
  onPreview: (image: PreviewImage) => void;
}

export const MessageRow = memo(function MessageRow({
  message,
  displayMode,
  showChain,
  apiBaseUrl,
  onSkip,
  onAnswer,
  onPreview,
}: MessageRowProps) {
  const bubble = displayMode === "bubble";
  const time = <div className="chat-time">{clockTime(message.timestamp)}</div>;

  if (message.role === "system" && !bubble) {
    return (
      <div className="chat-row chat-system text-center text-xs" data-role="system">
        <div className="whitespace-pre-wrap">{message.content}</div>
        {time}
      </div>
    );
  }
  if (message.role === "user" && !bubble) {
    return (
      <div className="chat-row chat-user" data-role="user">
        {message.attachments?.length ? <AttachmentChips items={message.attachments} /> : null}
        <div className="whitespace-pre-wrap break-words">{message.content}</div>
        {time}
      </div>
    );
  }

  const chain = message.thinkingChain?.length ? message.thinkingChain : null;
  const content = message.role === "user" ? message.content : stripSummaryMarkers(message.content);
  const body = (
    <>
      {message.attachments?.length ? <AttachmentChips items={message.attachments} /> : null}
      {chain
        ? showChain && <ThinkingChainView groups={chain} streaming={!!message.streaming} onSkip={onSkip} />
        : message.thinking && <ThinkingBlock text={message.thinking} />}
      {message.streaming && !message.content && (
        <div className="chat-dots" aria-label="typing">
          <span />
          <span />
          <span />
        </div>
      )}
      {content && <MarkdownText text={content} />}
      {message.toolCalls?.length && !chain ? <ToolCallCard calls={message.toolCalls} /> : null}
      {message.artifacts?.map((artifact, i) => (
        <ArtifactCard key={i} artifact={artifact} apiBaseUrl={apiBaseUrl} onPreview={onPreview} />
      ))}
      {message.askUser && <AskUserCard prompt={message.askUser} onAnswer={(raw) => onAnswer(message, raw)} />}
    </>
  );
  const agentName = message.agentName && message.role !== "user" && (
    <div className="chat-agent-name text-xs font-semibold">{message.agentName}</div>
  );

  if (!bubble) {
    return (
      <div className="chat-row chat-assistant" data-role={message.role}>
        {agentName}
        {body}
        {time}
      </div>
    );
  }
  const mine = message.role === "user";
  return (
    <div className={`chat-row flex flex-col ${mine ? "items-end" : "items-start"}`} data-role={message.role}>
      {agentName}
      <div
        className={mine ? "chat-bubble chat-bubble-user" : "chat-bubble chat-bubble-other"}
        style={{
          maxWidth: "85%",
          borderRadius: mine ? "18px 18px 4px 18px" : "18px 18px 18px 4px",
        }}
      >
        {body}
      </div>
      {time}
    </div>
  );
});
