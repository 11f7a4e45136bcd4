// The messaging view's records as the backend sends them, and the names and groupings shown for them.
import type { TFunction } from "i18next";

export interface ImChannelEntry {
  channel: string;
  name?: string;
  channel_type?: string;
  status?: string;
  error?: string;
  sessionCount?: number;
}

export type ResponseMode = "mention_only" | "always" | "disabled" | null;

export interface ImSession {
  sessionId: string;
  channel?: string;
  chatId?: string;
  chatType?: string;
  chatName?: string;
  displayName?: string;
  userId?: string;
  alias?: string | null;
  botEnabled?: boolean;
  responseMode?: ResponseMode;
  lastActive?: string | number;
  messageCount?: number;
}

export interface ChainSummaryItem {
  context_compressed?: { before_tokens?: number; after_tokens?: number } | null;
  thinking_preview?: string;
  thinking_duration_ms?: number;
  tools?: { name: string; input_preview?: string }[];
}

export interface ImMessage {
  id: string | number;
  role: string;
  content: string;
  timestamp: string | number;
  chain_summary?: ChainSummaryItem[];
}

const short = (id: string) => id.slice(0, 12);
const isGroup = (s: ImSession) => s.chatType === "group";

export function channelDisplayName(entry: ImChannelEntry, t: TFunction, exists: (key: string) => boolean): string {
  if (entry.name && entry.name !== entry.channel) return entry.name;
  const key = `status.${entry.channel.split(":")[0].toLowerCase()}`;
  if (exists(key)) return t(key);
  return entry.name || entry.channel;
}

export function channelIconType(entry: ImChannelEntry): string {
  return (entry.channel_type || entry.channel).toLowerCase();
}

/** The chat's own name, ignoring any alias (also what a deletion names). */
export function sessionBaseName(s: ImSession): string {
  if (isGroup(s)) return s.chatName || s.chatId || short(s.sessionId);
  return s.displayName || s.userId || s.chatId || short(s.sessionId);
}

export function sessionTitle(s: ImSession): string {
  return s.alias || sessionBaseName(s);
}

export function sessionSubtitle(s: ImSession): string {
  if (s.alias) return (isGroup(s) ? s.chatName : s.displayName) || s.chatId || "";
  if (isGroup(s) && s.displayName) return s.displayName;
  return s.chatId || short(s.sessionId);
}

/** The underlying name shown in the rename dialog. */
export function renameBaseName(s: ImSession): string {
  if (isGroup(s)) return s.chatName || s.chatId || "";
  return s.displayName || s.userId || s.chatId || "";
}

export function botActive(s: ImSession): boolean {
  return s.botEnabled !== false && s.responseMode !== "disabled";
}

export interface SessionGroup {
  key: string;
  sessions: ImSession[];
}

/** Sessions of one chat (a group, or a key seen more than once) under a header; the rest after them. */
export function groupSessions(sessions: ImSession[]): { groups: SessionGroup[]; singles: ImSession[] } {
  const keyOf = (s: ImSession) => s.chatId || s.sessionId;
  const counts = new Map<string, number>();
  for (const s of sessions) counts.set(keyOf(s), (counts.get(keyOf(s)) ?? 0) + 1);
  const groups = new Map<string, ImSession[]>();
  const singles: ImSession[] = [];
  for (const s of sessions) {
    const key = keyOf(s);
    if (isGroup(s) || (counts.get(key) ?? 0) > 1) {
      if (!groups.has(key)) groups.set(key, []);
      groups.get(key)!.push(s);
    } else {
      singles.push(s);
    }
  }
  return { groups: [...groups].map(([key, list]) => ({ key, sessions: list })), singles };
}

export interface GroupEntry {
  sessionId: string;
  chatId: string;
  name: string;
  alias: string | null;
  responseMode: ResponseMode;
  botEnabled: boolean;
}

/** Group chats of a channel, the first session per chat id. */
export function groupEntries(sessions: ImSession[]): GroupEntry[] {
  const seen = new Set<string>();
  const entries: GroupEntry[] = [];
  for (const s of sessions) {
    if (!isGroup(s)) continue;
    const chatId = s.chatId || "";
    if (seen.has(chatId)) continue;
    seen.add(chatId);
    entries.push({
      sessionId: s.sessionId,
      chatId,
      name: s.chatName || s.chatId || short(s.sessionId),
      alias: s.alias || null,
      responseMode: s.responseMode ?? null,
      botEnabled: s.botEnabled !== false,
    });
  }
  return entries;
}

export function cutReason(reason: string): string {
  return reason.length > 120 ? `${reason.slice(0, 120)}…` : reason;
}
