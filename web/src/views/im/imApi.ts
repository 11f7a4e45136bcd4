// The messaging view's backend requests.
import { z } from "zod";
import { sendWrite } from "../../api/backendWrite";
import { getJson } from "../../api/decode";
import { answerList, maybe, numberField, shownList } from "../../api/shapes";
import { REQUEST_LIMIT_MS } from "../../platform";
import type { ImChannelEntry, ImMessage, ImSession, ResponseMode } from "./imModel";

const channelsShape = z.object({
  channels: answerList(
    z.object({
      channel: z.string(),
      name: maybe.text,
      channel_type: maybe.text,
      status: maybe.text,
      error: maybe.text,
      sessionCount: maybe.number,
    }),
  ),
}) satisfies z.ZodType<{ channels: ImChannelEntry[] }>;

const sessionsShape = z.object({
  sessions: answerList(
    z.object({
      sessionId: z.string(),
      channel: maybe.text,
      chatId: maybe.text,
      chatType: maybe.text,
      chatName: maybe.text,
      displayName: maybe.text,
      userId: maybe.text,
      alias: z.string().nullish().catch(undefined),
      botEnabled: maybe.flag,
      responseMode: z.enum(["mention_only", "always", "disabled"]).nullish().catch(undefined),
      lastActive: maybe.time,
      messageCount: maybe.number,
    }),
  ),
}) satisfies z.ZodType<{ sessions: ImSession[] }>;

const chainItem = z.object({
  context_compressed: z.object({ before_tokens: maybe.number, after_tokens: maybe.number }).nullish().catch(undefined),
  thinking_preview: maybe.text,
  thinking_duration_ms: maybe.number,
  tools: shownList(z.object({ name: z.string(), input_preview: maybe.text })),
});

export const pageShape = z.object({
  messages: answerList(
    z.object({
      id: z.union([z.string(), z.number()]),
      role: z.string().catch("assistant"),
      content: z.string().catch(""),
      timestamp: z.union([z.string(), z.number()]).catch(""),
      chain_summary: shownList(chainItem),
    }),
  ),
  total: numberField(),
  offset: z.number().nullish(),
});

export async function loadChannels(base: string, signal?: AbortSignal): Promise<ImChannelEntry[]> {
  return (await getJson(`${base}/api/im/channels`, channelsShape, REQUEST_LIMIT_MS, signal)).channels;
}

export async function loadSessions(base: string, channel: string, signal?: AbortSignal): Promise<ImSession[]> {
  const url = `${base}/api/im/sessions?channel=${encodeURIComponent(channel)}`;
  return (await getJson(url, sessionsShape, REQUEST_LIMIT_MS, signal)).sessions;
}

export interface MessagePage {
  messages: ImMessage[];
  total: number;
  offset: number;
}

export interface MessageQuery {
  limit: number;
  offset: number;
  dateFrom: string;
  dateTo: string;
  latest?: boolean;
}

export async function loadMessages(base: string, sessionId: string, query: MessageQuery, signal?: AbortSignal): Promise<MessagePage> {
  const params = new URLSearchParams({ limit: String(query.limit), offset: String(query.offset) });
  if (query.dateFrom) params.set("date_from", query.dateFrom);
  if (query.dateTo) params.set("date_to", query.dateTo);
  if (query.latest) params.set("latest", "true");
  const url = `${base}/api/im/sessions/${encodeURIComponent(sessionId)}/messages?${params}`;
  const page = await getJson(url, pageShape, REQUEST_LIMIT_MS, signal);
  return { messages: page.messages, total: page.total, offset: page.offset ?? query.offset };
}

export async function deleteSession(base: string, sessionId: string): Promise<void> {
  await sendWrite(`${base}/api/im/sessions/${encodeURIComponent(sessionId)}`, { method: "DELETE" });
}

export async function saveBotConfig(
  base: string,
  channel: string,
  chatId: string,
  enabled: boolean,
  responseMode: ResponseMode,
): Promise<void> {
  await sendWrite(`${base}/api/im/bot-config`, {
    body: { channel, chat_id: chatId, user_id: "*", enabled, response_mode: responseMode },
  });
}

export async function setChatAlias(base: string, channel: string, chatId: string, alias: string): Promise<void> {
  if (alias) {
    await sendWrite(`${base}/api/im/chat-aliases`, { body: { channel, chat_id: chatId, alias } });
    return;
  }
  const query = `channel=${encodeURIComponent(channel)}&chat_id=${encodeURIComponent(chatId)}`;
  await sendWrite(`${base}/api/im/chat-aliases?${query}`, { method: "DELETE" });
}
