// Browser storage of the chat: its keys, the reading of what is stored there, and the page-wide
// settings. Reads that fail or cannot be parsed give the default; failed writes are skipped.
import { z } from "zod";
import { answerList, maybe } from "../../api/shapes";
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

/** The keys the browser holds, none when they cannot be listed. */
export function storedKeys(): string[] {
  try {
    return Array.from({ length: localStorage.length }, (_, index) => localStorage.key(index) ?? "");
  } catch {
    return [];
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
export function parseStoredList<S extends z.ZodType>(raw: string | null, entry: S): z.output<S>[] {
  if (!raw) return [];
  try {
    return answerList(entry).safeParse(JSON.parse(raw)).data ?? [];
  } catch {
    return [];
  }
}

export const conversationShape = z.object({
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
export const storedMessageShape = z.looseObject({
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
