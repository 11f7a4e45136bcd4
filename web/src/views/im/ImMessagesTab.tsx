// Messages tab: channels, their sessions and the selected session's messages, kept fresh by polling
// (and by the event socket in the browser build). Each poll starts a period after its last read
// ended; reads of the newest messages may overlap (a poll, an event, Retry), and an answer older
// than the one shown is dropped.
import { Loader2, RefreshCw } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { z } from "zod";
import { decodeOrNull } from "../../api/decode";
import { maybe } from "../../api/shapes";
import { errorText, IS_WEB, logger, onWsEvent, toastError } from "../../platform";
import { toastRequestFailure } from "../../ui/actionError";
import { ReadFailed, ReadNotes } from "../../ui/ReadState";
import { AnswerOrder } from "../../ui/answerOrder";
import { pollLoop } from "../../ui/pollLoop";
import { writeShown } from "../../ui/settingWrite";
import { usePolling, useRead } from "../../ui/useRead";
import { ChannelList } from "./ChannelList";
import * as api from "./imApi";
import { botActive, cutReason, sessionBaseName, type ImMessage, type ImSession } from "./imModel";
import { MessagePanel } from "./MessagePanel";
import { RenameDialog } from "./RenameDialog";
import { SessionList } from "./SessionList";

const imEventShape = z.object({
  channel: maybe.text,
  failed_reasons: z.record(z.string(), z.unknown()).nullish().catch(undefined),
});

const PAGE = 50;
const LIST_POLL_MS = IS_WEB ? 60_000 : 15_000;
const MESSAGE_POLL_MS = IS_WEB ? 30_000 : 8_000;

export function ImMessagesTab({ base, askConfirm }: { base: string; askConfirm: (message: string, onConfirm: () => void) => void }) {
  const { t } = useTranslation();
  const channels = useRead(
    useCallback((signal: AbortSignal) => api.loadChannels(base, signal), [base]),
    "IM",
  );
  const [channel, setChannel] = useState<string | null>(null);
  // the sessions of the selected channel; each channel is a read of its own
  const sessionRead = useRead(
    useMemo(() => (channel ? (signal: AbortSignal) => api.loadSessions(base, channel, signal) : null), [base, channel]),
    "IM",
  );
  const sessions = sessionRead.data ?? [];
  const setSessions = (change: (list: ImSession[]) => ImSession[]) => sessionRead.setData((list) => list && change(list));
  const [session, setSession] = useState<ImSession | null>(null);
  const [messages, setMessages] = useState<ImMessage[]>([]);
  // the failure of the selected session's latest read of its newest messages
  const [messagesFailure, setMessagesFailure] = useState<{ error: unknown } | null>(null);
  const [messagesLoaded, setMessagesLoaded] = useState(false);
  const [total, setTotal] = useState(0);
  const [offset, setOffset] = useState(0);
  const [dates, setDates] = useState({ from: "", to: "" });
  const [refreshing, setRefreshing] = useState(false);
  const [loadingOlder, setLoadingOlder] = useState(false);
  const [renaming, setRenaming] = useState<ImSession | null>(null);
  const [scrollToken, setScrollToken] = useState(0);
  const channelRef = useRef(channel);
  channelRef.current = channel;
  const sessionIdRef = useRef<string | null>(null);
  sessionIdRef.current = session?.sessionId ?? null;
  // set when a session is chosen: its first page scrolls the list to the end
  const scrollPending = useRef(false);
  // set when a channel is chosen: its first list selects its first session
  const pickFirst = useRef(false);

  const { reload: reloadChannelList } = channels;
  const { reload: reloadSessionList } = sessionRead;
  const reloadChannels = useCallback(() => reloadChannelList({ quiet: true }), [reloadChannelList]);
  const reloadSessions = useCallback(() => reloadSessionList({ quiet: true }), [reloadSessionList]);

  const latestReads = useRef(new AnswerOrder());
  const loadLatest = useCallback(
    async (sessionId: string) => {
      const ticket = latestReads.current.begin();
      try {
        const query = { limit: PAGE, offset: 0, dateFrom: dates.from, dateTo: dates.to, latest: true };
        const page = await api.loadMessages(base, sessionId, query, ticket.signal);
        if (sessionIdRef.current !== sessionId || !ticket.land()) return;
        setMessages(page.messages);
        setTotal(page.total);
        setOffset(page.offset);
        setMessagesFailure(null);
        setMessagesLoaded(true);
        if (scrollPending.current) {
          scrollPending.current = false;
          setScrollToken((token) => token + 1);
        }
      } catch (error) {
        // what the list held stays, under the failure
        if (sessionIdRef.current !== sessionId || !ticket.land()) return;
        setMessagesFailure((before) => {
          if (!before) logger.warn("IM", `messages read failed: ${errorText(error)}`);
          return { error };
        });
      } finally {
        ticket.end();
      }
    },
    [base, dates.from, dates.to],
  );

  usePolling(channels, LIST_POLL_MS);
  usePolling(sessionRead, LIST_POLL_MS);

  const sessionId = session?.sessionId ?? null;
  // another session, server or date range drops the reads of the one before; leaving the tab aborts them
  useEffect(() => {
    const reads = latestReads.current;
    return () => reads.dropAll();
  }, [sessionId, loadLatest]);
  useEffect(() => {
    if (sessionId) void loadLatest(sessionId);
  }, [sessionId, loadLatest]);
  useEffect(() => {
    if (!sessionId) return;
    return pollLoop(() => loadLatest(sessionId), MESSAGE_POLL_MS, { immediate: false });
  }, [sessionId, loadLatest]);

  useEffect(() => {
    if (!IS_WEB) return;
    return onWsEvent((event) => {
      const data = decodeOrNull(event.event, imEventShape, event.data ?? {}) ?? imEventShape.parse({});
      if (event.event === "im:channel_status") {
        void reloadChannels();
        const failed = data.failed_reasons ?? {};
        for (const [name, reason] of Object.entries(failed)) {
          toastError(t("im.adapterStartFailed", { name }), { description: cutReason(String(reason)) });
        }
      } else if (event.event === "im:new_message") {
        if (!data.channel || data.channel === channelRef.current) void reloadSessions();
        if (sessionIdRef.current) void loadLatest(sessionIdRef.current);
      } else if (event.event === "im:bot_config_changed") {
        void reloadSessions();
      }
    });
  }, [reloadChannels, reloadSessions, loadLatest, t]);

  const selectSession = (next: ImSession) => {
    const again = sessionIdRef.current === next.sessionId;
    sessionIdRef.current = next.sessionId;
    setSession(next);
    setMessages([]);
    setMessagesFailure(null);
    setMessagesLoaded(false);
    setTotal(0);
    setOffset(0);
    scrollPending.current = true;
    // a new selection loads through the session effect; the same one again needs its own load
    if (again) void loadLatest(next.sessionId);
  };

  const selectChannel = (next: string) => {
    channelRef.current = next;
    sessionIdRef.current = null;
    pickFirst.current = true;
    setChannel(next);
    setSession(null);
    setMessages([]);
    setMessagesFailure(null);
    setTotal(0);
  };

  // the first list of a newly chosen channel opens its first session
  useEffect(() => {
    if (!pickFirst.current || sessionRead.data === undefined) return;
    pickFirst.current = false;
    if (sessionRead.data.length > 0) selectSession(sessionRead.data[0]);
  }, [sessionRead.data]);

  const refresh = async () => {
    setRefreshing(true);
    await reloadChannels();
    await reloadSessions();
    setRefreshing(false);
  };

  const loadOlder = async (): Promise<boolean> => {
    const current = sessionIdRef.current;
    if (!current || offset <= 0 || loadingOlder) return false;
    setLoadingOlder(true);
    try {
      const from = Math.max(0, offset - PAGE);
      const page = await api.loadMessages(base, current, { limit: Math.min(PAGE, offset), offset: from, dateFrom: dates.from, dateTo: dates.to });
      if (page.messages.length === 0 || sessionIdRef.current !== current) return false;
      setMessages((list) => [...page.messages, ...list]);
      setOffset(from);
      setTotal(page.total);
      return true;
    } catch {
      return false;
    } finally {
      setLoadingOlder(false);
    }
  };

  const sameChat = (a: ImSession, b: ImSession) => a.chatId === b.chatId && a.channel === b.channel;

  const saveAlias = async (target: ImSession, raw: string) => {
    const text = raw.trim();
    if (!target.channel || !target.chatId) return;
    try {
      await api.setChatAlias(base, target.channel, target.chatId, text);
      const alias = text || null;
      setSessions((list) => list.map((s) => (sameChat(s, target) ? { ...s, alias } : s)));
      setSession((s) => (s && sameChat(s, target) ? { ...s, alias } : s));
    } catch (error) {
      // the alias stays as it was; told page-wide, as the list may have gone meanwhile
      logger.warn("IM", `alias save failed: ${errorText(error)}`);
      toastRequestFailure(t("im.aliasNotSaved", { name: sessionBaseName(target) }), error, t);
    }
  };

  const toggleBot = async (target: ImSession) => {
    const enabled = !botActive(target);
    const responseMode = enabled ? null : ("disabled" as const);
    const marks = (s: ImSession) => s.sessionId === target.sessionId || (!!target.chatId && s.chatId === target.chatId);
    // every row of the chat shows the new state, or again what each held when the write is refused (and says why)
    const before = new Map(sessions.filter(marks).map((s) => [s.sessionId, { botEnabled: s.botEnabled, responseMode: s.responseMode }]));
    const show = (which: "next" | "previous") =>
      setSessions((list) =>
        list.map((s) => (!marks(s) ? s : which === "next" ? { ...s, botEnabled: enabled, responseMode } : { ...s, ...before.get(s.sessionId) })),
      );
    const written = await writeShown(show, "next", "previous", () =>
      api.saveBotConfig(base, target.channel ?? channelRef.current ?? "", target.chatId ?? "", enabled, responseMode),
    );
    if (written) void reloadSessions();
  };

  const deleteSession = (target: ImSession) => {
    const message = `确定要删除会话「${sessionBaseName(target)}」吗？\n会话及其所有消息记录将被永久删除，不可恢复。`;
    askConfirm(message, () => {
      void (async () => {
        try {
          await api.deleteSession(base, target.sessionId);
        } catch (error) {
          // the list shows what the backend kept
          toastRequestFailure(t("im.deleteFailed"), error, t);
          await reloadSessions();
          return;
        }
        if (sessionIdRef.current === target.sessionId) {
          sessionIdRef.current = null;
          setSession(null);
          setMessages([]);
          setTotal(0);
        }
        await reloadSessions();
        await reloadChannels();
      })();
    });
  };

  return (
    <div className="im-layout">
      <div className="im-side">
        <div className="flex items-center justify-between">
          <h3 className="font-semibold">{t("im.channels")}</h3>
          <button type="button" className="vk-icon-btn" onClick={() => void refresh()} disabled={refreshing} aria-label={t("topbar.refresh")}>
            {refreshing ? <Loader2 size={14} className="animate-spin" /> : <RefreshCw size={14} />}
          </button>
        </div>
        <ReadNotes read={channels} empty={<p className="im-empty">{t("im.noChannels")}</p>} />
        <ChannelList channels={channels.data ?? []} selected={channel} onSelect={selectChannel} showCounts />
        {channel && (
          <>
            <h3 className="font-semibold">{t("im.sessions")}</h3>
            <ReadNotes read={sessionRead} empty={<p className="im-empty">{t("im.noSessions")}</p>} />
            <SessionList
              sessions={sessions}
              selectedId={session?.sessionId ?? null}
              actions={{
                onSelect: selectSession,
                onSaveAlias: (s, text) => void saveAlias(s, text),
                onRename: setRenaming,
                onToggleBot: (s) => void toggleBot(s),
                onDelete: deleteSession,
              }}
            />
          </>
        )}
      </div>
      <MessagePanel
        failure={
          messagesFailure && session ? (
            <ReadFailed error={messagesFailure.error} onRetry={() => void loadLatest(session.sessionId)} />
          ) : null
        }
        hasSession={session !== null}
        listFailed={channels.failed || sessionRead.failed}
        loaded={messagesLoaded}
        messages={messages}
        total={total}
        dateFrom={dates.from}
        dateTo={dates.to}
        onDates={(from, to) => setDates({ from, to })}
        loadingOlder={loadingOlder}
        onReachTop={loadOlder}
        scrollToken={scrollToken}
      />
      {renaming && <RenameDialog session={renaming} onSave={(text) => void saveAlias(renaming, text)} onClose={() => setRenaming(null)} />}
    </div>
  );
}
