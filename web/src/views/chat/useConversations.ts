// The conversation list, the open conversation and its shown messages, kept in browser storage
// and synchronised with the backend's sessions.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";
import { z } from "zod";
import { sendWrite, WriteRefused } from "../../api/backendWrite";
import { decodeOrNull, fetchJson, getJson } from "../../api/decode";
import { answerList, maybe } from "../../api/shapes";
import { errorText, IS_WEB, logger, onWsEvent, REQUEST_LIMIT_MS } from "../../platform";
import { i18n } from "../../i18n";
import { toastRequestFailure } from "../../ui/actionError";
import { useReadAgainOnReturn } from "../../ui/backendReturns";
import { pollLoop } from "../../ui/pollLoop";
import { useOnLeave } from "../../ui/useOnLeave";
import { clientId, newId } from "./ids";
import { fromHistory, historyAnswerShape, mergeServerHistory } from "./history";
import { chatStore, type ChatStore } from "./chatStore";
import type { ChatConversation, ChatMessage } from "./types";

const BUSY_POLL_MS = 5000;
const CACHE_DELAY_MS = 300;
const FOLD_DELAY_MS = 1500;

export interface StreamView {
  isStreaming(convId: string | null): boolean;
  recordMessages(convId: string): ChatMessage[] | null;
  clearSubAgents(convId: string): void;
}

interface SessionEntry {
  id: string;
  title?: string;
  lastMessage?: string;
  timestamp?: number;
  messageCount?: number;
  agentProfileId?: string;
}

const sessionsShape = z.object({
  sessions: answerList(
    z.object({
      id: z.string(),
      title: maybe.text,
      lastMessage: maybe.text,
      timestamp: maybe.number,
      messageCount: maybe.number,
      agentProfileId: maybe.text,
    }),
  ),
  ready: maybe.flag,
  data_epoch: maybe.text,
}) satisfies z.ZodType<{ sessions: SessionEntry[] }>;

const chatEventShape = z.object({ conversation_id: maybe.text, client_id: maybe.text });

const busyShape = z.object({
  busy_conversations: answerList(z.object({ conversation_id: z.string(), client_id: z.string() })),
});

export function mergeSessions(sessions: SessionEntry[], local: ChatConversation[]): ChatConversation[] {
  const known = new Set(sessions.map((s) => s.id));
  const merged = sessions.map((session) => {
    const remote: ChatConversation = {
      id: session.id,
      title: session.title || "对话",
      lastMessage: session.lastMessage || "",
      timestamp: session.timestamp ?? 0,
      messageCount: session.messageCount ?? 0,
      agentProfileId: session.agentProfileId,
    };
    const mine = local.find((c) => c.id === session.id);
    if (!mine) return remote;
    return {
      ...mine,
      title: mine.titleGenerated ? mine.title : remote.title,
      lastMessage: remote.lastMessage || mine.lastMessage,
      timestamp: Math.max(mine.timestamp, remote.timestamp),
      messageCount: Math.max(mine.messageCount, remote.messageCount),
      agentProfileId: remote.agentProfileId ?? mine.agentProfileId,
    };
  });
  return [...merged, ...local.filter((c) => !known.has(c.id))];
}

export function useConversations(options: {
  apiBaseUrl: string;
  serviceRunning: boolean;
  streams: () => StreamView | null;
}) {
  const { apiBaseUrl, serviceRunning, streams } = options;
  // what this browser keeps of the server the view was opened at, and nothing of another's
  const [store] = useState<ChatStore>(() => chatStore(apiBaseUrl));
  // one list per server, shared with every view at it
  const conversations = useSyncExternalStore(store.subscribe, store.conversations);
  const [activeId, setActiveIdState] = useState<string | null>(store.activeId);
  const [messages, setMessagesState] = useState<ChatMessage[]>(() => {
    const id = store.activeId();
    return id ? store.messages(id) : [];
  });
  const [busy, setBusy] = useState<Map<string, string>>(new Map());
  // a failed sync leaves the local list, which then may lack the backend's sessions
  const [syncFailure, setSyncFailure] = useState<{ error: unknown } | null>(null);
  const [syncAttempt, setSyncAttempt] = useState(0);
  const activeRef = useRef(activeId);
  const messagesRef = useRef(messages);
  // Which conversation the shown list belongs to; null while a newly opened one is still loading,
  // so that a pending save never writes one conversation's messages under another's id.
  const shownFor = useRef<string | null>(activeId);
  // The list last read from the store or written to it: a shown list that is still this one holds
  // nothing to save, and may follow what another view saves.
  const stored = useRef(messages);
  const busyRef = useRef(busy);
  busyRef.current = busy;
  const skipLoadRef = useRef<string | null>(null);
  const loadSeq = useRef(0);
  const refreshed = useRef(new Set<string>());
  const synced = useRef(false);
  const serviceRef = useRef(serviceRunning);
  serviceRef.current = serviceRunning;

  const changeConversations = store.changeConversations;

  const showMessages = useCallback((next: ChatMessage[]) => {
    shownFor.current = activeRef.current;
    messagesRef.current = next;
    setMessagesState(next);
  }, []);
  const showStored = useCallback(
    (next: ChatMessage[]) => {
      stored.current = next;
      showMessages(next);
    },
    [showMessages],
  );

  const setActiveId = useCallback((id: string | null, fromSend = false) => {
    if (fromSend) skipLoadRef.current = id;
    if (id !== activeRef.current) shownFor.current = null;
    activeRef.current = id;
    store.setActiveId(id);
    setActiveIdState(id);
  }, [store]);

  const updateConversation = useCallback(
    (id: string, patch: (c: ChatConversation) => Partial<ChatConversation>) =>
      changeConversations((list) => list.map((c) => (c.id === id ? { ...c, ...patch(c) } : c))),
    [changeConversations],
  );

  /** A conversation's current messages: the shown list when it is shown, else its cache. */
  const messagesOf = useCallback(
    (id: string) => (shownFor.current === id && activeRef.current === id ? messagesRef.current : store.messages(id)),
    [store],
  );

  const getConversation = useCallback((id: string) => store.conversations().find((c) => c.id === id), [store]);

  const fetchHistory = useCallback(
    async (id: string) =>
      (await fetchJson(`${apiBaseUrl}/api/sessions/${encodeURIComponent(id)}/history`, historyAnswerShape)).messages,
    [apiBaseUrl],
  );

  const loadHistory = useCallback(
    async (id: string, expected: number) => {
      const seq = ++loadSeq.current;
      const cached = store.messages(id);
      const n = cached.length;
      if (!(serviceRef.current && (n === 0 || (expected > 0 && n < expected)))) {
        showStored(cached);
        return;
      }
      let server: ChatMessage[] = [];
      try {
        server = (await fetchHistory(id)).map(fromHistory);
      } catch {
        // the cached copy stays
      }
      // against the cache as it is now: another view at this server may have saved it meanwhile
      const latest = store.messages(id);
      const shown = server.length && server.length >= latest.length ? server : latest;
      const current = seq === loadSeq.current && activeRef.current === id;
      if (current) stored.current = shown;
      if (shown === server) store.saveOpenConversation(id, server);
      if (current) showStored(shown);
    },
    [fetchHistory, showStored, store],
  );

  // Opening a conversation.
  useEffect(() => {
    if (!activeId) {
      loadSeq.current++;
      showMessages([]);
      return;
    }
    if (skipLoadRef.current === activeId) {
      skipLoadRef.current = null;
      return;
    }
    const live = streams()?.recordMessages(activeId);
    if (live) {
      showMessages(live);
      return;
    }
    // Without a live stream the chips and sub-tasks of an earlier one are over.
    streams()?.clearSubAgents(activeId);
    void loadHistory(activeId, getConversation(activeId)?.messageCount ?? 0);
  }, [activeId, getConversation, loadHistory, showMessages, streams]);

  // Session synchronisation, once per mount when the service first runs.
  useEffect(() => {
    if (!serviceRunning || synced.current) return;
    synced.current = true;
    void (async () => {
      let body: z.output<typeof sessionsShape>;
      try {
        body = await fetchJson(`${apiBaseUrl}/api/sessions?channel=desktop`, sessionsShape);
      } catch (error) {
        logger.warn("Chat", `session sync failed: ${errorText(error)}`);
        setSyncFailure({ error });
        return;
      }
      setSyncFailure(null);
      const sessions = body.sessions;
      const clearAll = () => {
        store.clear();
        setActiveId(null);
      };
      if (typeof body.data_epoch === "string" && body.data_epoch) {
        const previous = store.dataEpoch();
        store.setDataEpoch(body.data_epoch);
        if (previous !== null && previous !== body.data_epoch) {
          clearAll();
          return;
        }
      }
      if (sessions.length === 0) {
        if (body.ready !== false) clearAll();
        return;
      }
      changeConversations((local) => mergeSessions(sessions, local));
      if (!activeRef.current) setActiveId(sessions[0].id);
    })();
  }, [serviceRunning, apiBaseUrl, changeConversations, setActiveId, syncAttempt, store]);

  const retrySync = useCallback(() => {
    synced.current = false;
    setSyncAttempt((attempt) => attempt + 1);
  }, []);
  // A list that could not be read reads again once the service is back, not only on Retry.
  useReadAgainOnReturn(syncFailure !== null, retrySync);

  // Busy state of conversations used by other clients: one read at a time, the next a period after
  // the last ended; another server or a stopped service aborts the read still out.
  useEffect(() => {
    if (!serviceRunning) return;
    const own = clientId();
    return pollLoop(async (signal) => {
      try {
        const body = await getJson(`${apiBaseUrl}/api/chat/busy`, busyShape, REQUEST_LIMIT_MS, signal);
        if (signal.aborted) return;
        const next = new Map<string, string>();
        for (const entry of body.busy_conversations) {
          if (entry.client_id !== own) next.set(entry.conversation_id, entry.client_id);
        }
        setBusy(next);
      } catch {
        // the map stays
      }
    }, BUSY_POLL_MS);
  }, [serviceRunning, apiBaseUrl]);

  const markBusy = useCallback((id: string, client: string) => setBusy((map) => new Map(map).set(id, client)), []);
  const isBusyElsewhere = useCallback((id: string | null) => {
    if (!id) return false;
    const holder = busyRef.current.get(id);
    return !!holder && holder !== clientId();
  }, []);

  const refreshHistory = useCallback(
    async (id: string) => {
      try {
        const server = await fetchHistory(id);
        if (!server.length || activeRef.current !== id || streams()?.isStreaming(id)) return;
        const merged = mergeServerHistory(messagesRef.current, server);
        if (merged !== messagesRef.current) showMessages(merged);
      } catch {
        // the shown list stays
      }
    },
    [fetchHistory, showMessages, streams],
  );

  // One history refresh per conversation and page life, once the service runs.
  useEffect(() => {
    if (!serviceRunning || !activeId || refreshed.current.has(activeId) || streams()?.isStreaming(activeId)) return;
    refreshed.current.add(activeId);
    void refreshHistory(activeId);
  }, [serviceRunning, activeId, refreshHistory, streams]);

  // The browser build hears about other clients through the event socket.
  useEffect(() => {
    if (!IS_WEB) return;
    return onWsEvent((event) => {
      const data = decodeOrNull(event.event, chatEventShape, event.data ?? {});
      const id = data?.conversation_id;
      if (!id) return;
      if (event.event === "chat:busy" && data.client_id && data.client_id !== clientId()) markBusy(id, data.client_id);
      if (event.event === "chat:idle")
        setBusy((map) => {
          const next = new Map(map);
          next.delete(id);
          return next;
        });
      if (event.event === "chat:message_update" && id === activeRef.current) void refreshHistory(id);
    });
  }, [markBusy, refreshHistory]);

  // The shown messages are cached 300 ms after their last change, never while streaming.
  // A save still waiting when the view goes (a switch, another view) is made then, into this server's store.
  const streaming = streams()?.isStreaming(activeId) ?? false;
  const pendingSave = useRef<(() => void) | null>(null);
  useEffect(() => {
    pendingSave.current = null;
    if (!activeId || streaming) return;
    const id = activeId;
    const save = () => {
      pendingSave.current = null;
      const list = messagesRef.current;
      if (shownFor.current !== id || list === stored.current || streams()?.isStreaming(id)) return;
      stored.current = list;
      store.saveOpenConversation(id, list);
    };
    pendingSave.current = save;
    const timer = setTimeout(save, CACHE_DELAY_MS);
    const saveNow = () => {
      clearTimeout(timer);
      save();
    };
    const onHidden = () => document.visibilityState === "hidden" && saveNow();
    window.addEventListener("beforeunload", saveNow);
    document.addEventListener("visibilitychange", onHidden);
    return () => {
      clearTimeout(timer);
      window.removeEventListener("beforeunload", saveNow);
      document.removeEventListener("visibilitychange", onHidden);
    };
  }, [messages, activeId, streaming, streams, store]);
  useOnLeave(() => pendingSave.current?.());

  // What another view at this server saved for the open conversation is shown here too, unless
  // this view has changes of its own to save: a view that goes away saves after the next one read.
  useEffect(
    () =>
      store.subscribe((change) => {
        const id = activeRef.current;
        if (change.kind !== "messages" || change.convId !== id || change.list === stored.current) return;
        if (streams()?.isStreaming(id) || (shownFor.current === id && messagesRef.current !== stored.current)) return;
        showStored(change.list);
      }),
    [store, showStored, streams],
  );

  // Reasoning groups fold 1.5 s after the open conversation stops streaming.
  const wasStreaming = useRef(streaming);
  useEffect(() => {
    const stopped = wasStreaming.current && !streaming;
    wasStreaming.current = streaming;
    if (!stopped) return;
    const timer = setTimeout(() => {
      const list = messagesRef.current;
      if (!list.some((m) => m.thinkingChain?.some((g) => !g.collapsed))) return;
      showMessages(
        list.map((m) => (m.thinkingChain ? { ...m, thinkingChain: m.thinkingChain.map((g) => ({ ...g, collapsed: true })) } : m)),
      );
    }, FOLD_DELAY_MS);
    return () => clearTimeout(timer);
  }, [streaming, showMessages]);

  const newConversation = useCallback(
    (agentProfileId?: string) => {
      const current = activeRef.current;
      if (current) {
        const list = streams()?.recordMessages(current) ?? (shownFor.current === current ? messagesRef.current : []);
        if (list.length) store.saveOpenConversation(current, list);
      }
      const id = newId();
      changeConversations((list) => [
        { id, title: "新对话", lastMessage: "", timestamp: Date.now(), messageCount: 0, agentProfileId },
        ...list,
      ]);
      setActiveId(id, true);
      showStored([]);
      return id;
    },
    [changeConversations, setActiveId, showStored, streams, store],
  );

  /**
   * Deletes the conversation at the backend, while one runs; resolves whether it is gone there
   * (one the backend never had counts as gone). A refusal is told and the conversation stays.
   */
  const deleteAtServer = useCallback(
    async (id: string): Promise<boolean> => {
      if (!serviceRef.current) return true;
      try {
        await sendWrite(`${apiBaseUrl}/api/sessions/${encodeURIComponent(id)}`, { method: "DELETE" });
        return true;
      } catch (error) {
        if (error instanceof WriteRefused && error.status === 404) return true;
        toastRequestFailure(i18n.t("chat.deleteFailed"), error);
        return false;
      }
    },
    [apiBaseUrl],
  );

  const removeConversation = useCallback(
    (id: string) => {
      store.removeMessages(id);
      setBusy((map) => {
        const next = new Map(map);
        next.delete(id);
        return next;
      });
      const [first] = changeConversations((list) => list.filter((c) => c.id !== id));
      if (activeRef.current === id) {
        skipLoadRef.current = first?.id ?? null;
        setActiveId(first?.id ?? null);
        showStored(first ? store.messages(first.id) : []);
      }
    },
    [apiBaseUrl, changeConversations, setActiveId, showStored, store],
  );

  return {
    store,
    conversations,
    activeId,
    messages,
    busy,
    activeRef,
    messagesRef,
    showMessages,
    setActiveId,
    updateConversation,
    changeConversations,
    getConversation,
    messagesOf,
    newConversation,
    deleteAtServer,
    removeConversation,
    markBusy,
    isBusyElsewhere,
    syncFailure,
    retrySync,
  };
}
