// Attachments as chips: pending ones above the composer (removable) and those of sent user messages.
import { FileText, Image, Mic, Video, X } from "lucide-react";
import { sizeText } from "../../ui/sizeText";
import type { ChatAttachment } from "./types";

function TypeIcon({ type }: { type: ChatAttachment["type"] }) {
  if (type === "voice") return <Mic size={14} />;
  if (type === "video") return <Video size={14} />;
  if (type === "image") return <Image size={14} />;
  return <FileText size={14} />;
}

export function AttachmentChips({ items, onRemove }: { items: ChatAttachment[]; onRemove?: (index: number) => void }) {
  return (
    <div className="chat-attachments flex max-h-[140px] flex-wrap gap-2 overflow-auto">
      {items.map((item, index) => (
        <div key={`${item.name}-${index}`} className="chat-attachment relative flex items-center gap-1">
          {item.type === "image" && item.previewUrl ? (
            <img src={item.previewUrl} alt={item.name} className="h-20 w-20 object-cover" />
          ) : (
            <>
              <TypeIcon type={item.type} />
              <span className="truncate">{item.name}</span>
              {item.size !== undefined && <span className="chat-muted">{sizeText(item.size)}</span>}
            </>
          )}
          {onRemove && (
            <button
              type="button"
              aria-label="remove"
              className="chat-remove-chip absolute -right-1 -top-1 rounded-full bg-red-500 text-white"
              onClick={() => onRemove(index)}
            >
              <X size={10} />
            </button>
          )}
        </div>
      ))}
    </div>
  );
}
