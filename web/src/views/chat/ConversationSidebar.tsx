// The list of conversations: search, pinned section, rename, pin and delete.
import { AlertCircle, Check, Circle, Loader2, Pin, PinOff, Plus } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { ReadFailed } from "../../ui/ReadState";
import { useSaveOnLeave } from "../../ui/useSaveOnLeave";
import { AgentIcon } from "./AgentIcon";
import { relativeTime } from "./relativeTime";
import type { ChatConversation } from "./types";

export interface ProfileInfo {
  id: string;
  name: string;
  icon?: string;
  description?: string;
  preferred_endpoint?: string;
}

interface Props {
  conversations: ChatConversation[];
  activeId: string | null;
  streamingIds: string[];
  profiles: ProfileInfo[];
  pinned: boolean;
  isBusyElsewhere: (id: string) => boolean;
  /** Why the backend's sessions could not be read: the list may lack some. */
  syncFailure: { error: unknown } | null;
  onRetrySync: () => void;
  onOpen: (id: string) => void;
  onNew: () => void;
  onTogglePinned: () => void;
  onRename: (id: string, title: string) => void;
  onTogglePin: (id: string) => void;
  onDelete: (conversation: ChatConversation) => void;
}

function StatusMark({ conversation, streaming, busy }: { conversation: ChatConversation; streaming: boolean; busy: boolean }) {
  const { t } = useTranslation();
  if (busy) return <span title={t("chat.busyOnOtherDevice")}>⏳</span>;
  const status = streaming ? "running" : (conversation.status ?? "idle");
  if (status === "running") return <Loader2 size={12} className="animate-spin" aria-label="running" />;
  if (status === "completed") return <Check size={12} aria-label="completed" />;
  if (status === "error") return <AlertCircle size={12} className="text-red-500" aria-label="error" />;
  return <Circle size={8} aria-label="idle" />;
}

export function ConversationSidebar(props: Props) {
  const { t } = useTranslation();
  const [query, setQuery] = useState("");
  // `from` is the title the field opened with: only a title typed apart from it is a rename
  const [editing, setEditing] = useState<{ id: string; title: string; from: string } | null>(null);
  const [menu, setMenu] = useState<{ id: string; x: number; y: number } | null>(null);

  useEffect(() => {
    if (!menu) return;
    const close = () => setMenu(null);
    const key = (e: KeyboardEvent) => e.key === "Escape" && close();
    window.addEventListener("click", close);
    window.addEventListener("keydown", key);
    return () => {
      window.removeEventListener("click", close);
      window.removeEventListener("keydown", key);
    };
  }, [menu]);

  const q = query.trim().toLowerCase();
  const matching = props.conversations
    .filter((c) => !q || c.title.toLowerCase().includes(q) || c.lastMessage.toLowerCase().includes(q))
    .sort((a, b) => b.timestamp - a.timestamp);
  const pinned = matching.filter((c) => c.pinned);
  const others = matching.filter((c) => !c.pinned);

  /** Renames what the user typed; a field only opened and left renames nothing, so a newer title stays. */
  const renameTyped = () => {
    const title = editing?.title.trim();
    if (editing && title && title !== editing.from.trim()) props.onRename(editing.id, title);
  };
  const finishRename = () => {
    renameTyped();
    setEditing(null);
  };
  // a title still being typed when the list goes is kept, as leaving the field would
  useSaveOnLeave("Chat", () => {
    const title = editing?.title.trim();
    return editing && title && title !== editing.from.trim() ? [{ text: title, save: async () => renameTyped(), notSaved: t("chat.renameConversation") }] : [];
  });

  const item = (c: ChatConversation) => {
    const profile = props.profiles.find((p) => p.id === (c.agentProfileId ?? "default"));
    return (
      <li
        key={c.id}
        className={`chat-conv-item ${c.id === props.activeId ? "chat-conv-active" : ""}`}
        onClick={() => editing?.id !== c.id && props.onOpen(c.id)}
        onContextMenu={(e) => {
          e.preventDefault();
          setMenu({ id: c.id, x: e.clientX, y: e.clientY });
        }}
        data-testid="conversation-item"
      >
        <span title={profile?.name}>
          <AgentIcon icon={profile?.icon || "💬"} />
        </span>
        <div className="min-w-0 flex-1">
          {editing?.id === c.id ? (
            <input
              autoFocus
              className="chat-input"
              value={editing.title}
              onChange={(e) => setEditing({ ...editing, title: e.target.value })}
              onBlur={finishRename}
              onKeyDown={(e) => {
                if (e.key === "Enter") finishRename();
                if (e.key === "Escape") setEditing(null);
              }}
            />
          ) : (
            <div className="truncate font-medium">{c.title}</div>
          )}
          {profile && <div className="chat-muted truncate text-xs">{profile.name}</div>}
          <div className="chat-muted truncate text-xs">{c.lastMessage.slice(0, 40)}</div>
        </div>
        <div className="flex flex-col items-end gap-1 text-xs">
          <span className="chat-muted">{relativeTime(c.timestamp)}</span>
          <StatusMark conversation={c} streaming={props.streamingIds.includes(c.id)} busy={props.isBusyElsewhere(c.id)} />
        </div>
      </li>
    );
  };

  const menuConversation = menu && props.conversations.find((c) => c.id === menu.id);
  return (
    <aside className="chat-sidebar flex flex-col" data-testid="conversation-sidebar">
      <div className="flex items-center gap-1">
        <button type="button" className="btn flex-1" onClick={props.onNew}>
          <Plus size={14} /> {t("chat.newConversation")}
        </button>
        <button
          type="button"
          className="chat-icon-button"
          title={props.pinned ? t("chat.unpinSidebar", "取消固定") : t("chat.pinSidebar", "固定会话列表")}
          onClick={props.onTogglePinned}
        >
          {props.pinned ? <PinOff size={14} /> : <Pin size={14} />}
        </button>
      </div>
      <input className="chat-input" placeholder={t("chat.searchConversations")} value={query} onChange={(e) => setQuery(e.target.value)} />
      <div className="flex-1 overflow-auto">
        {props.syncFailure && <ReadFailed error={props.syncFailure.error} onRetry={props.onRetrySync} />}
        {matching.length === 0 && (q || !props.syncFailure) && (
          <div className="chat-muted p-2">{q ? t("common.noResults") : t("common.noData")}</div>
        )}
        {pinned.length > 0 && (
          <>
            <div className="chat-section-label">{t("chat.pinnedSection")}</div>
            <ul>{pinned.map(item)}</ul>
          </>
        )}
        {others.length > 0 && (
          <>
            <div className="chat-section-label">{t("chat.conversationsLabel", "会话")}</div>
            <ul>{others.map(item)}</ul>
          </>
        )}
      </div>
      {menu && menuConversation && (
        <div className="chat-menu fixed z-50" style={{ left: menu.x, top: menu.y }} role="menu">
          <button type="button" role="menuitem" className="chat-menu-item" onClick={() => props.onTogglePin(menu.id)}>
            {menuConversation.pinned ? t("chat.unpinConversation") : t("chat.pinConversation")}
          </button>
          <button
            type="button"
            role="menuitem"
            className="chat-menu-item"
            onClick={() => setEditing({ id: menu.id, title: menuConversation.title, from: menuConversation.title })}
          >
            {t("chat.renameConversation")}
          </button>
          <button type="button" role="menuitem" className="chat-menu-item text-red-500" onClick={() => props.onDelete(menuConversation)}>
            {t("chat.deleteConversation")}
          </button>
        </div>
      )}
    </aside>
  );
}
