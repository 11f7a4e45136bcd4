// Message text with the media placeholders the channels write ("[图片: a.png]") shown as small cards.
import { FileText, Image, Mic } from "lucide-react";

const PLACEHOLDER = /\[(图片|语音转文字|语音|文件|image|voice|file)[:：]\s*([^\]]*)\]/gi;

type Part = { text: string } | { kind: string; label: string };

export function splitPlaceholders(content: string): Part[] {
  const parts: Part[] = [];
  let last = 0;
  for (const match of content.matchAll(PLACEHOLDER)) {
    const start = match.index ?? 0;
    if (start > last) parts.push({ text: content.slice(last, start) });
    parts.push({ kind: match[1], label: match[2] || match[0] });
    last = start + match[0].length;
  }
  if (last < content.length) parts.push({ text: content.slice(last) });
  return parts;
}

function MediaIcon({ kind }: { kind: string }) {
  const lower = kind.toLowerCase();
  if (kind.includes("图片") || lower === "image") return <Image size={14} aria-label="image" />;
  if (kind.includes("语音") || lower === "voice") return <Mic size={14} aria-label="voice" />;
  return <FileText size={14} aria-label="file" />;
}

export function ImMessageText({ content }: { content: string }) {
  const parts = splitPlaceholders(content);
  return (
    <span className="whitespace-pre-wrap break-words">
      {parts.map((part, index) =>
        "text" in part ? (
          <span key={index}>{part.text}</span>
        ) : (
          <span key={index} className="imMediaCard" data-kind={part.kind}>
            <MediaIcon kind={part.kind} />
            <span>{part.label}</span>
          </span>
        ),
      )}
    </span>
  );
}
