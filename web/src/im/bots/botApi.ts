// The backend's bot and agent-profile endpoints.
import { z } from "zod";
import { fetchJson, getJson } from "../../api/decode";
import { sendWrite } from "../../api/backendWrite";
import { answerList, anyObject, flagField, maybe, textField } from "../../api/shapes";
import { REQUEST_LIMIT_MS } from "../../platform";
import type { AgentProfile, BotRecord } from "./botTypes";

// A bot is edited and saved back whole: a row with a mistyped field is left out rather than
// shown with a default that its next save would write over the real value.
const botsShape = z.object({
  bots: answerList(
    z.object({
      id: z.string(),
      type: z.string(),
      name: textField(),
      agent_profile_id: textField(),
      enabled: flagField(),
      credentials: anyObject.nullish().transform((value) => value ?? {}),
    }),
  ),
}) satisfies z.ZodType<{ bots: BotRecord[] }>;
const profilesShape = z.object({
  profiles: answerList(z.object({ id: z.string(), name: z.string().catch(""), icon: maybe.text })),
}) satisfies z.ZodType<{ profiles: AgentProfile[] }>;

export async function fetchBots(apiBase: string, signal?: AbortSignal): Promise<BotRecord[]> {
  return (await getJson(`${apiBase}/api/agents/bots`, botsShape, REQUEST_LIMIT_MS, signal)).bots;
}

export async function fetchProfiles(apiBase: string): Promise<AgentProfile[]> {
  return (await fetchJson(`${apiBase}/api/agents/profiles`, profilesShape)).profiles;
}

export async function createBot(apiBase: string, bot: BotRecord): Promise<void> {
  await sendWrite(`${apiBase}/api/agents/bots`, { body: bot });
}

export async function updateBot(apiBase: string, bot: BotRecord): Promise<void> {
  const { id, ...rest } = bot;
  await sendWrite(`${apiBase}/api/agents/bots/${encodeURIComponent(id)}`, { method: "PUT", body: rest });
}

export async function deleteBot(apiBase: string, id: string): Promise<void> {
  await sendWrite(`${apiBase}/api/agents/bots/${encodeURIComponent(id)}`, { method: "DELETE" });
}

export async function toggleBot(apiBase: string, id: string, enabled: boolean): Promise<void> {
  await sendWrite(`${apiBase}/api/agents/bots/${encodeURIComponent(id)}/toggle`, { body: { enabled } });
}
