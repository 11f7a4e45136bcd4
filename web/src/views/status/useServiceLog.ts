// The service log tail while the status view is shown and the service runs:
// fetched at once, then every 2 s; a failed fetch empties it until the next one.
import { useEffect, useState } from "react";
import { apiFetch, invoke } from "../../platform";

export const LOG_POLL_MS = 2000;
const TAIL_BYTES = 60000;

export interface ServiceLogSource {
  active: boolean;
  workspaceId: string | null;
  shouldUseHttpApi: boolean;
  httpApiBase: string;
}

async function fetchLog(source: ServiceLogSource, workspaceId: string): Promise<string> {
  if (source.shouldUseHttpApi) {
    const response = await apiFetch(`${source.httpApiBase}/api/logs/service?tail_bytes=${TAIL_BYTES}`);
    const body = (await response.json()) as { content?: unknown };
    return typeof body?.content === "string" ? body.content : "";
  }
  const log = await invoke<{ content?: string }>("zelmorvin_service_log", { workspaceId, tailBytes: TAIL_BYTES });
  return log?.content ?? "";
}

export function useServiceLog(source: ServiceLogSource): string | null {
  const [content, setContent] = useState<string | null>(null);
  const { active, workspaceId, shouldUseHttpApi, httpApiBase } = source;
  useEffect(() => {
    if (!active || !workspaceId) return;
    let stopped = false;
    const poll = () =>
      fetchLog({ active, workspaceId, shouldUseHttpApi, httpApiBase }, workspaceId).then(
        (text) => !stopped && setContent(text),
        () => !stopped && setContent(null),
      );
    void poll();
    const timer = setInterval(() => void poll(), LOG_POLL_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, [active, workspaceId, shouldUseHttpApi, httpApiBase]);
  return content;
}
