// What the composer's pickers and context ring show: agent profiles, organisations and context figures
// (the endpoints come from the shell's status refresh).
import { useCallback, useEffect, useState } from "react";
import { fetchJson } from "../../api/apiJson";
import { logger } from "../../platform";
import type { ProfileInfo } from "./ConversationSidebar";
import type { OrgEntry } from "../../org/orgCommand";

export function useChatResources(options: { apiBaseUrl: string; serviceRunning: boolean; visible: boolean; multiAgentEnabled: boolean }) {
  const { apiBaseUrl, serviceRunning, visible, multiAgentEnabled } = options;
  const [profiles, setProfiles] = useState<ProfileInfo[]>([]);
  const [orgs, setOrgs] = useState<OrgEntry[]>([]);
  const [context, setContext] = useState({ tokens: 0, limit: 0 });

  useEffect(() => {
    if (!serviceRunning) return;
    void fetchJson<{ context_tokens?: unknown; context_limit?: unknown }>(`${apiBaseUrl}/api/stats/tokens/context`)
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
    void fetchJson<{ profiles?: ProfileInfo[] }>(`${apiBaseUrl}/api/agents/profiles`)
      .then((body) => setProfiles(Array.isArray(body.profiles) ? body.profiles : []))
      .catch(() => logger.warn("Chat", "Failed to fetch agent profiles"));
  }, [apiBaseUrl, multiAgentEnabled]);

  useEffect(() => {
    if (!multiAgentEnabled) setProfiles([]);
    else if (visible) reloadProfiles();
  }, [visible, serviceRunning, multiAgentEnabled, reloadProfiles]);

  useEffect(() => {
    if (!multiAgentEnabled || !visible || !serviceRunning) return;
    void fetchJson<unknown>(`${apiBaseUrl}/api/orgs`)
      .then((body) => {
        if (!Array.isArray(body)) return;
        setOrgs(
          (body as Partial<OrgEntry>[])
            .filter((o) => typeof o.id === "string")
            .map((o) => ({ id: o.id!, name: o.name ?? o.id!, icon: o.icon ?? "", status: o.status })),
        );
      })
      .catch(() => {});
  }, [apiBaseUrl, multiAgentEnabled, visible, serviceRunning]);

  return { profiles, orgs, context, setContext, reloadProfiles };
}
