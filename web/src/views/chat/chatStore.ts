// The chat one server keeps in this browser: its conversations, their messages, the open one, its
// data epoch and, for this run only, what was typed and not sent. Every view at that server shares
// it: a change applies to the latest list and is told to the others, so a view going away (its
// last save comes after the next view read the store) never has its work written over.
import { LOCAL_SERVER, plainKeysOwner, serverOf } from "./keyOwners";
import { conversationShape, KEYS, messagesKey, parseStoredList, readText, storedMessageShape, writeText } from "./storage";
import type { ChatConversation, ChatMessage } from "./types";

/** What changed in a store: its conversation list, or one conversation's saved messages. */
export type StoreChange = { kind: "conversations" } | { kind: "messages"; convId: string; list: ChatMessage[] };
type Listener = (change: StoreChange) => void;

interface ListMemo {
  own: string | null;
  plain: string | null;
  list: ChatConversation[];
}

// Per store (its key suffix), for the page's run: the list last read or written (it stays when a
// write fails), the views listening, and the drafts by conversation.
const lists = new Map<string, ListMemo>();
const listeners = new Map<string, Set<Listener>>();
const drafts = new Map<string, Map<string, string>>();

function withoutStreaming(messages: ChatMessage[], dropChains: boolean): ChatMessage[] {
  return messages.map((message) => {
    const { streaming: _streaming, ...rest } = message;
    if (dropChains) delete rest.thinkingChain;
    return rest;
  });
}

/** The server's own conversations, then those of the plain keys it was given that it does not hold yet. */
function joined(own: ChatConversation[], plain: ChatConversation[]): ChatConversation[] {
  const ids = new Set(own.map((c) => c.id));
  return [...own, ...plain.filter((c) => !ids.has(c.id))];
}

/** The chat kept in this browser for the server at `apiBaseUrl`. */
export function chatStore(apiBaseUrl: string) {
  const server = serverOf(apiBaseUrl);
  const owner = plainKeysOwner();
  // the page's own backend keeps the plain keys when they are its own, else keys of its own
  const suffix = server === LOCAL_SERVER ? (owner?.server === LOCAL_SERVER ? "" : "@local") : `@${server}`;
  // Plain keys given to this server are read beside its own, and each moves to its own key when
  // the server next writes it: the old copy goes only once the new one is written.
  const heldPlain = suffix !== "" && owner?.server === server;
  /** Whether what this server holds under the plain keys is surely its own: their owner is recorded. */
  const plainSettled = () => (suffix !== "" && !heldPlain) || owner?.recorded === true || plainKeysOwner()?.recorded === true;
  const own = (name: string) => name + suffix;
  const plainText = (name: string) => (heldPlain ? readText(name) : null);
  /** Writes the server's own key; a plain key it replaces is removed once that write succeeded. */
  const write = (name: string, value: string | null): boolean => {
    const written = writeText(own(name), value);
    if (written && heldPlain) writeText(name, null);
    return written;
  };
  const notify = (change: StoreChange) => listeners.get(suffix)?.forEach((listener) => listener(change));
  const draftsHere = () => drafts.get(suffix) ?? drafts.set(suffix, new Map()).get(suffix)!;

  function conversations(): ChatConversation[] {
    const ownText = readText(own(KEYS.conversations));
    const plain = plainText(KEYS.conversations);
    const memo = lists.get(suffix);
    if (memo && memo.own === ownText && memo.plain === plain) return memo.list;
    const list = joined(parseStoredList(ownText, conversationShape), parseStoredList(plain, conversationShape));
    lists.set(suffix, { own: ownText, plain, list });
    return list;
  }

  /** Applies `change` to the latest list, keeps and writes the result, and tells every view. */
  function changeConversations(change: (list: ChatConversation[]) => ChatConversation[]): ChatConversation[] {
    const next = change(conversations());
    write(KEYS.conversations, JSON.stringify(next));
    lists.set(suffix, { own: readText(own(KEYS.conversations)), plain: plainText(KEYS.conversations), list: next });
    notify({ kind: "conversations" });
    return next;
  }

  const messages = (convId: string) =>
    parseStoredList(readText(own(messagesKey(convId))) ?? plainText(messagesKey(convId)), storedMessageShape);
  const removeMessages = (convId: string) => {
    writeText(own(messagesKey(convId)), null);
    if (heldPlain) writeText(messagesKey(convId), null);
  };

  /** Writes a conversation's messages; on a full store again without thinking chains. True when a write succeeded. */
  const saveMessages = (convId: string, list: ChatMessage[]): boolean => {
    const saved =
      write(messagesKey(convId), JSON.stringify(withoutStreaming(list, false))) ||
      write(messagesKey(convId), JSON.stringify(withoutStreaming(list, true)));
    if (saved) notify({ kind: "messages", convId, list });
    return saved;
  };

  /**
   * Empties this server's list and removes its conversations' messages (its data was reset, or it
   * holds none). Plain keys whose owner is not recorded may be another server's: they stay.
   */
  function clear(): void {
    const settled = plainSettled();
    // the plain keys are all it holds
    if (suffix === "" && !settled) return;
    for (const c of conversations()) {
      writeText(own(messagesKey(c.id)), null);
      if (heldPlain && settled) writeText(messagesKey(c.id), null);
    }
    if (settled) {
      changeConversations(() => []);
      return;
    }
    writeText(own(KEYS.conversations), null);
    lists.delete(suffix);
    notify({ kind: "conversations" });
  }

  return {
    conversations,
    changeConversations,
    clear,
    /** Calls `listener` at every change of this server's list or saved messages, by any view; answers the unsubscription. */
    subscribe(listener: Listener): () => void {
      const set = listeners.get(suffix) ?? listeners.set(suffix, new Set()).get(suffix)!;
      set.add(listener);
      return () => void set.delete(listener);
    },
    activeId: () => readText(own(KEYS.activeConv)) ?? plainText(KEYS.activeConv),
    setActiveId: (id: string | null) => write(KEYS.activeConv, id),
    dataEpoch: () => readText(own(KEYS.dataEpoch)) ?? plainText(KEYS.dataEpoch),
    setDataEpoch: (epoch: string) => write(KEYS.dataEpoch, epoch),
    messages,
    saveMessages,
    removeMessages,
    /** Saves the open conversation, evicting the oldest other conversation's cache once when the store is full. */
    saveOpenConversation(convId: string, list: ChatMessage[]): boolean {
      if (saveMessages(convId, list)) return true;
      const oldest = [...conversations()].reverse().find((c) => c.id !== convId);
      if (!oldest) return false;
      removeMessages(oldest.id);
      return saveMessages(convId, list);
    },
    /** What was typed for a conversation (or for none open) and not sent, kept while the page runs. */
    draft: (convId: string | null) => draftsHere().get(convId ?? "") ?? "",
    setDraft(convId: string | null, text: string): void {
      if (text) draftsHere().set(convId ?? "", text);
      else draftsHere().delete(convId ?? "");
    },
  };
}

export type ChatStore = ReturnType<typeof chatStore>;
