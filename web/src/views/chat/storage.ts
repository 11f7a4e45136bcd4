// Browser storage of the chat. Reads that fail or cannot be parsed give the default; failed writes are skipped.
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

function readJsonArray<T>(key: string): T[] {
  const raw = readText(key);
  if (!raw) return [];
  try {
    const value: unknown = JSON.parse(raw);
    return Array.isArray(value) ? (value as T[]) : [];
  } catch {
    return [];
  }
}

export function readOneOf<T extends string>(key: string, allowed: readonly T[], fallback: T): T {
  const raw = readText(key);
  return allowed.includes(raw as T) ? (raw as T) : fallback;
}

export const loadConversations = () => readJsonArray<ChatConversation>(KEYS.conversations);
export const saveConversations = (list: ChatConversation[]) => writeText(KEYS.conversations, JSON.stringify(list));
export const loadMessageCache = (convId: string) => readJsonArray<ChatMessage>(messagesKey(convId));
export const removeMessageCache = (convId: string) => writeText(messagesKey(convId), null);

export const loadThinkingMode = () => readOneOf<ThinkingMode>(KEYS.thinkingMode, ["on", "off", "auto"], "auto");
export const loadThinkingDepth = () => readOneOf<ThinkingDepth>(KEYS.thinkingDepth, ["low", "medium", "high"], "medium");

function withoutStreaming(messages: ChatMessage[], dropChains: boolean): ChatMessage[] {
  return messages.map((message) => {
    const { streaming: _streaming, ...rest } = message;
    if (dropChains) delete rest.thinkingChain;
    return rest;
  });
}

/** Writes a conversation's messages; on a full store again without thinking chains. True when a write succeeded. */
export function saveMessageCache(convId: string, messages: ChatMessage[]): boolean {
  if (writeText(messagesKey(convId), JSON.stringify(withoutStreaming(messages, false)))) return true;
  return writeText(messagesKey(convId), JSON.stringify(withoutStreaming(messages, true)));
}

/** Saves the open conversation, evicting the oldest other conversation's cache once when the store is full. */
export function saveOpenConversationCache(convId: string, messages: ChatMessage[]): boolean {
  if (saveMessageCache(convId, messages)) return true;
  const oldest = [...loadConversations()].reverse().find((c) => c.id !== convId);
  if (!oldest) return false;
  removeMessageCache(oldest.id);
  return saveMessageCache(convId, messages);
}
