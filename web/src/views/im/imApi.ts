// The messaging view's backend requests.
import { fetchJson } from "../../api/apiJson";
import { apiFetch } from "../../platform";
import type { ImChannelEntry, ImMessage, ImSession, ResponseMode } from "./imModel";

const JSON_HEADERS = { "Content-Type": "application/json" };

export async function loadChannels(base: string): Promise<ImChannelEntry[]> {
  return (await fetchJson<{ channels?: ImChannelEntry[] }>(`${base}/api/im/channels`)).channels ?? [];
}

export async function loadSessions(base: string, channel: string): Promise<ImSession[]> {
  const url = `${base}/api/im/sessions?channel=${encodeURIComponent(channel)}`;
  return (await fetchJson<{ sessions?: ImSession[] }>(url)).sessions ?? [];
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

export async function loadMessages(base: string, sessionId: string, query: MessageQuery): Promise<MessagePage> {
  const params = new URLSearchParams({ limit: String(query.limit), offset: String(query.offset) });
  if (query.dateFrom) params.set("date_from", query.dateFrom);
  if (query.dateTo) params.set("date_to", query.dateTo);
  if (query.latest) params.set("latest", "true");
  const url = `${base}/api/im/sessions/${encodeURIComponent(sessionId)}/messages?${params}`;
  const page = await fetchJson<Partial<MessagePage>>(url);
  return { messages: page.messages ?? [], total: page.total ?? 0, offset: page.offset ?? query.offset };
}

export async function deleteSession(base: string, sessionId: string): Promise<void> {
  await apiFetch(`${base}/api/im/sessions/${encodeURIComponent(sessionId)}`, { method: "DELETE" });
}

export async function saveBotConfig(
  base: string,
  channel: string,
  chatId: string,
  enabled: boolean,
  responseMode: ResponseMode,
): Promise<void> {
  await apiFetch(`${base}/api/im/bot-config`, {
    method: "POST",
    headers: JSON_HEADERS,
    body: JSON.stringify({ channel, chat_id: chatId, user_id: "*", enabled, response_mode: responseMode }),
  });
}

export async function setChatAlias(base: string, channel: string, chatId: string, alias: string): Promise<void> {
  if (alias) {
    await apiFetch(`${base}/api/im/chat-aliases`, {
      method: "POST",
      headers: JSON_HEADERS,
      body: JSON.stringify({ channel, chat_id: chatId, alias }),
    });
    return;
  }
  const query = `channel=${encodeURIComponent(channel)}&chat_id=${encodeURIComponent(chatId)}`;
  await apiFetch(`${base}/api/im/chat-aliases?${query}`, { method: "DELETE" });
}
