// Browser storage of the chat. Reads that fail or cannot be parsed give the default; failed writes are skipped.
// Conversations, their messages, the open one and the data epoch belong to the server they came
// from: the local backend keeps the plain keys (what was stored before servers were told apart),
// every other server has keys of its own, suffixed with its origin.
import { z } from "zod";
import { answerList, maybe } from "../../api/shapes";
import { IS_DESKTOP, IS_WEB, localBackendUrl } from "../../platform";
import type { ChatConversation, ChatMessage, ThinkingDepth, ThinkingMode } from "./types";

export const KEYS = {
  conversations: "chat_conversations",
  activeConv: "chat_activeConvId",
  showChain: "chat_showChain",
  displayMode: "chat_displayMode",
  thinkingMode: "chat_thinkingMode",
  thinkingDepth: "chat_thinkingDepth",
  sidebarPinned: "zelmorvin_convSidebarPinned",
  dataEpoch: "zelmorvin_data_epoch",
} as const;

export const messagesKey = (convId: string) => `chat_msgs_${convId}`;

/** The desktop page's fixed address of its own backend. */
const LOCAL_BACKEND = "http://127.0.0.1:18900";

function originOf(base: string): string {
  try {
    return new URL(base || window.location.href, window.location.href).origin;
  } catch {
    return base;
  }
}

/** What the server's keys end with: nothing for the local backend, else "@" and its origin. */
function serverSuffix(apiBaseUrl: string): string {
  const origin = originOf(apiBaseUrl);
  const local = [LOCAL_BACKEND, ...(IS_DESKTOP ? [localBackendUrl()] : []), ...(IS_WEB ? [window.location.origin] : [])];
  return local.some((address) => originOf(address) === origin) ? "" : `@${origin}`;
}

export function readText(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeText(key: string, value: string | null): boolean {
  try {
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

/** A stored list: entries that do not have the shape its reader needs are left out, so one odd entry loses no other. */
function readJsonArray<S extends z.ZodType>(key: string, entry: S): z.output<S>[] {
  const raw = readText(key);
  if (!raw) return [];
  try {
    return answerList(entry).safeParse(JSON.parse(raw)).data ?? [];
  } catch {
    return [];
  }
}

const conversationShape = z.object({
  id: z.string(),
  title: z.string().catch(""),
  lastMessage: z.string().catch(""),
  timestamp: z.number().catch(0),
  messageCount: z.number().catch(0),
  agentProfileId: maybe.text,
  endpointId: maybe.text,
  status: z.enum(["running", "completed", "error", "idle"]).optional().catch(undefined),
  pinned: maybe.flag,
  titleGenerated: maybe.flag,
}) satisfies z.ZodType<ChatConversation>;

/** A stored message: what every message shows must read; its other parts are kept as they were written. */
const storedMessageShape = z.looseObject({
  id: z.string(),
  role: z.enum(["user", "assistant", "system"]),
  content: z.string().catch(""),
  timestamp: z.number().catch(0),
}) as unknown as z.ZodType<ChatMessage>;

export function readOneOf<T extends string>(key: string, allowed: readonly T[], fallback: T): T {
  const raw = readText(key);
  return allowed.includes(raw as T) ? (raw as T) : fallback;
}

export const loadThinkingMode = () => readOneOf<ThinkingMode>(KEYS.thinkingMode, ["on", "off", "auto"], "auto");
export const loadThinkingDepth = () => readOneOf<ThinkingDepth>(KEYS.thinkingDepth, ["low", "medium", "high"], "medium");

function withoutStreaming(messages: ChatMessage[], dropChains: boolean): ChatMessage[] {
  return messages.map((message) => {
    const { streaming: _streaming, ...rest } = message;
    if (dropChains) delete rest.thinkingChain;
    return rest;
  });
}

/** The chat kept in this browser for the server at `apiBaseUrl`. */
export function chatStore(apiBaseUrl: string) {
  const suffix = serverSuffix(apiBaseUrl);
  const key = (name: string) => name + suffix;
  const msgs = (convId: string) => key(messagesKey(convId));

  const conversations = () => readJsonArray(key(KEYS.conversations), conversationShape);
  const messages = (convId: string) => readJsonArray(msgs(convId), storedMessageShape);
  const removeMessages = (convId: string) => writeText(msgs(convId), null);

  /** Writes a conversation's messages; on a full store again without thinking chains. True when a write succeeded. */
  const saveMessages = (convId: string, list: ChatMessage[]): boolean =>
    writeText(msgs(convId), JSON.stringify(withoutStreaming(list, false))) ||
    writeText(msgs(convId), JSON.stringify(withoutStreaming(list, true)));

  return {
    conversations,
    saveConversations: (list: ChatConversation[]) => writeText(key(KEYS.conversations), JSON.stringify(list)),
    activeId: () => readText(key(KEYS.activeConv)),
    setActiveId: (id: string | null) => writeText(key(KEYS.activeConv), id),
    dataEpoch: () => readText(key(KEYS.dataEpoch)),
    setDataEpoch: (epoch: string) => writeText(key(KEYS.dataEpoch), epoch),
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
  };
}

export type ChatStore = ReturnType<typeof chatStore>;
