// The session column: chats seen more than once or group chats under a header, then the others.
import { BotOff, MoreVertical, User, Users } from "lucide-react";
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useDismiss } from "../../ui/useDismiss";
import { useSaveOnLeave } from "../../ui/useSaveOnLeave";
import {
  botActive,
  groupSessions,
  sessionSubtitle,
  sessionTitle,
  type ImSession,
} from "./imModel";

export interface SessionActions {
  onSelect: (session: ImSession) => void;
  onSaveAlias: (session: ImSession, text: string) => void;
  onRename: (session: ImSession) => void;
  onToggleBot: (session: ImSession) => void;
  onDelete: (session: ImSession) => void;
}

function twoDigitTime(value: string | number | undefined): string {
  if (value === undefined || value === "") return "";
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return "";
  return `${String(date.getHours()).padStart(2, "0")}:${String(date.getMinutes()).padStart(2, "0")}`;
}

function SessionMenu({ session, actions, onClose }: { session: ImSession; actions: SessionActions; onClose: () => void }) {
  const { t } = useTranslation();
  const ref = useDismiss(true, onClose);
  const pick = (action: () => void) => () => {
    onClose();
    action();
  };
  return (
    <div ref={ref} className="im-menu" role="menu">
      <button type="button" role="menuitem" onClick={pick(() => actions.onRename(session))}>
        {t("im.renameChat")}
      </button>
      <button type="button" role="menuitem" onClick={pick(() => actions.onToggleBot(session))}>
        {t(botActive(session) ? "im.disableBot" : "im.enableBot")}
      </button>
      <button type="button" role="menuitem" className="text-destructive" onClick={pick(() => actions.onDelete(session))}>
        {t("im.deleteSession")}
      </button>
    </div>
  );
}

function AliasEditor({ initial, onDone }: { initial: string; onDone: (text: string | null) => void }) {
  const { t } = useTranslation();
  const [text, setText] = useState(initial);
  // the alias the field opened with: only one typed apart from it is saved, so a newer one stays
  const [from] = useState(initial);
  const finished = useRef(false);
  const finish = (value: string | null) => {
    if (finished.current) return;
    finished.current = true;
    onDone(value !== null && value.trim() !== from.trim() ? value : null);
  };
  // an alias still being typed when the list goes is saved, as leaving the field would (the view tells a failure)
  useSaveOnLeave("IM", () =>
    finished.current || text.trim() === from.trim() ? [] : [{ text, save: async () => finish(text), notSaved: t("im.aliasNotSaved", { name: from || text }) }],
  );
  return (
    <input
      className="im-input"
      autoFocus
      value={text}
      placeholder={t("im.aliasPlaceholder")}
      onChange={(event) => setText(event.target.value)}
      onKeyDown={(event) => {
        if (event.key === "Enter") finish(text);
        if (event.key === "Escape") finish(null);
      }}
      onBlur={() => finish(text)}
      onClick={(event) => event.stopPropagation()}
    />
  );
}

function SessionRow(props: {
  session: ImSession;
  selected: boolean;
  indented: boolean;
  actions: SessionActions;
  menuOpen: boolean;
  setMenu: (sessionId: string | null) => void;
}) {
  const { t } = useTranslation();
  const { session, actions } = props;
  const [editing, setEditing] = useState(false);
  const group = session.chatType === "group";
  return (
    <li className={`im-session${props.indented ? " pl-4" : ""}`}>
      <div
        className={`im-list-row${props.selected ? " is-selected" : ""}`}
        data-testid={`session-${session.sessionId}`}
        onClick={() => actions.onSelect(session)}
      >
        {group ? <Users size={14} /> : <User size={14} />}
        <div className="min-w-0 flex-1">
          <div className="flex items-center gap-1" onDoubleClick={() => setEditing(true)} data-testid="session-title">
            {editing ? (
              <AliasEditor
                initial={session.alias ?? ""}
                onDone={(text) => {
                  setEditing(false);
                  if (text !== null) actions.onSaveAlias(session, text);
                }}
              />
            ) : (
              <>
                <span className={`truncate font-medium${session.alias ? " text-brand" : ""}`}>{sessionTitle(session)}</span>
                {session.alias && <span className="im-badge">{t("im.aliasSet")}</span>}
              </>
            )}
            <span className="ml-auto text-xs text-muted-foreground">{twoDigitTime(session.lastActive)}</span>
          </div>
          <div className="flex items-center gap-1 text-xs text-muted-foreground">
            <span className="flex-1 truncate">{sessionSubtitle(session)}</span>
            {/* a count the backend did not give is unknown, not zero */}
            {session.messageCount !== undefined && <span>{session.messageCount}</span>}
            {!botActive(session) && <BotOff size={12} aria-label="bot-off" className="opacity-60" />}
          </div>
        </div>
        <span className="relative">
          <button
            type="button"
            className="vk-icon-btn"
            aria-label="menu"
            onClick={(event) => {
              event.stopPropagation();
              props.setMenu(props.menuOpen ? null : session.sessionId);
            }}
          >
            <MoreVertical size={14} />
          </button>
          {props.menuOpen && <SessionMenu session={session} actions={actions} onClose={() => props.setMenu(null)} />}
        </span>
      </div>
    </li>
  );
}

export function SessionList(props: { sessions: ImSession[]; selectedId: string | null; actions: SessionActions }) {
  const { t } = useTranslation();
  const [menuFor, setMenuFor] = useState<string | null>(null);
  // the caller says whether an empty list is really empty or a failed read
  if (props.sessions.length === 0) return null;
  const { groups, singles } = groupSessions(props.sessions);
  const row = (session: ImSession, indented: boolean) => (
    <SessionRow
      key={session.sessionId}
      session={session}
      selected={session.sessionId === props.selectedId}
      indented={indented}
      actions={props.actions}
      menuOpen={menuFor === session.sessionId}
      setMenu={setMenuFor}
    />
  );
  return (
    <ul className="im-list" aria-label={t("im.sessions")}>
      {groups.map(({ key, sessions }) => {
        const first = sessions[0];
        const name = first.chatName || key;
        return (
          <li key={`group-${key}`}>
            <div className="im-group-header" data-testid={`group-${key}`}>
              <Users size={14} />
              <span>{first.alias || name}</span>
              {first.alias && first.alias !== name && <span className="text-muted-foreground">({name})</span>}
            </div>
            <ul>{sessions.map((session) => row(session, true))}</ul>
          </li>
        );
      })}
      {singles.map((session) => row(session, false))}
    </ul>
  );
}
