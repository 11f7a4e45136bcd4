// Messages waiting for the open conversation's stream to end.
import { ArrowUp, Pencil, Send, Trash2 } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { QueuedMessage } from "./types";

export function QueueList({ items, onSendNow, onEdit, onMoveUp, onRemove }: {
  items: QueuedMessage[];
  onSendNow: (item: QueuedMessage) => void;
  onEdit: (item: QueuedMessage) => void;
  onMoveUp: (item: QueuedMessage) => void;
  onRemove: (item: QueuedMessage) => void;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(true);
  if (!items.length) return null;
  return (
    <div className="chat-queue" data-testid="queue-list">
      <button type="button" className="chat-small-label" onClick={() => setOpen(!open)}>
        {items.length} {t("chat.queuedCount")}
      </button>
      {open &&
        items.map((item, i) => (
          <div key={item.id} className="flex items-center gap-1">
            <span className="flex-1 truncate">{item.text.length > 80 ? `${item.text.slice(0, 80)}...` : item.text}</span>
            <button type="button" className="chat-icon-button" title={t("chat.sendNow")} onClick={() => onSendNow(item)}>
              <Send size={12} />
            </button>
            <button type="button" className="chat-icon-button" title={t("chat.editMessage")} onClick={() => onEdit(item)}>
              <Pencil size={12} />
            </button>
            <button type="button" className="chat-icon-button" title="Move up" disabled={i === 0} onClick={() => onMoveUp(item)}>
              <ArrowUp size={12} />
            </button>
            <button type="button" className="chat-icon-button" title={t("chat.deleteQueued")} onClick={() => onRemove(item)}>
              <Trash2 size={12} />
            </button>
          </div>
        ))}
    </div>
  );
}
