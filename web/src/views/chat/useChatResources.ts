// What the composer's pickers and context ring show: agent profiles, organisations and context figures
// (the endpoints come from the shell's status refresh).
import { useCallback, useEffect, useState } from "react";
import { z } from "zod";
import { fetchJson } from "../../api/decode";
import { answerList, maybe } from "../../api/shapes";
import { logger } from "../../platform";
import type { ProfileInfo } from "./ConversationSidebar";
import type { OrgEntry } from "../../org/orgCommand";

const contextShape = z.object({ context_tokens: maybe.number, context_limit: maybe.number });
const profilesShape = z.object({
  profiles: answerList(
    z.object({
      id: z.string(),
      name: z.string().catch(""),
      icon: maybe.text,
      description: maybe.text,
      preferred_endpoint: maybe.text,
    }),
  ),
}) satisfies z.ZodType<{ profiles: ProfileInfo[] }>;
const orgsShape = answerList(z.object({ id: z.string(), name: maybe.text, icon: maybe.text, status: maybe.text }));

export function useChatResources(options: { apiBaseUrl: string; serviceRunning: boolean; visible: boolean; multiAgentEnabled: boolean }) {
  const { apiBaseUrl, serviceRunning, visible, multiAgentEnabled } = options;
  const [profiles, setProfiles] = useState<ProfileInfo[]>([]);
  const [orgs, setOrgs] = useState<OrgEntry[]>([]);
  const [context, setContext] = useState({ tokens: 0, limit: 0 });

  useEffect(() => {
    if (!serviceRunning) return;
    void fetchJson(`${apiBaseUrl}/api/stats/tokens/context`, contextShape)
      .then((body) => {
        if (typeof body.context_tokens === "number" && typeof body.context_limit === "number") {
          setContext({ tokens: body.context_tokens, limit: body.context_limit });
        }
      })
      .catch(() => {});
  }, [apiBaseUrl, serviceRunning]);

  const reloadProfiles = useCallback(() => {
    if (!multiAgentEnabled) {
      setProfiles([]);
      return;
    }
    void fetchJson(`${apiBaseUrl}/api/agents/profiles`, profilesShape)
      .then((body) => setProfiles(body.profiles))
      .catch(() => logger.warn("Chat", "Failed to fetch agent profiles"));
  }, [apiBaseUrl, multiAgentEnabled]);

  useEffect(() => {
    if (!multiAgentEnabled) setProfiles([]);
    else if (visible) reloadProfiles();
  }, [visible, serviceRunning, multiAgentEnabled, reloadProfiles]);

  useEffect(() => {
    if (!multiAgentEnabled || !visible || !serviceRunning) return;
    void fetchJson(`${apiBaseUrl}/api/orgs`, orgsShape)
      .then((body) => setOrgs(body.map((o): OrgEntry => ({ id: o.id, name: o.name ?? o.id, icon: o.icon ?? "", status: o.status }))))
      .catch(() => {});
  }, [apiBaseUrl, multiAgentEnabled, visible, serviceRunning]);

  return { profiles, orgs, context, setContext, reloadProfiles };
}
