// The backend's bot and agent-profile endpoints.
import { apiFetch } from "../../platform";
import type { AgentProfile, BotRecord } from "./botTypes";

const JSON_HEADERS = { "Content-Type": "application/json" };

export async function fetchBots(apiBase: string): Promise<BotRecord[]> {
  const data = (await (await apiFetch(`${apiBase}/api/agents/bots`)).json()) as { bots?: BotRecord[] };
  return Array.isArray(data.bots) ? data.bots : [];
}

export async function fetchProfiles(apiBase: string): Promise<AgentProfile[]> {
  const data = (await (await apiFetch(`${apiBase}/api/agents/profiles`)).json()) as { profiles?: AgentProfile[] };
  return Array.isArray(data.profiles) ? data.profiles : [];
}

export async function createBot(apiBase: string, bot: BotRecord): Promise<void> {
  await apiFetch(`${apiBase}/api/agents/bots`, { method: "POST", headers: JSON_HEADERS, body: JSON.stringify(bot) });
}

export async function updateBot(apiBase: string, bot: BotRecord): Promise<void> {
  const { id, ...rest } = bot;
  await apiFetch(`${apiBase}/api/agents/bots/${encodeURIComponent(id)}`, {
    method: "PUT",
    headers: JSON_HEADERS,
    body: JSON.stringify(rest),
  });
}

export async function deleteBot(apiBase: string, id: string): Promise<void> {
  await apiFetch(`${apiBase}/api/agents/bots/${encodeURIComponent(id)}`, { method: "DELETE" });
}

export async function toggleBot(apiBase: string, id: string, enabled: boolean): Promise<void> {
  await apiFetch(`${apiBase}/api/agents/bots/${encodeURIComponent(id)}/toggle`, {
    method: "POST",
    headers: JSON_HEADERS,
    body: JSON.stringify({ enabled }),
  });
}
