// The service log tail while the status view is shown and the service runs:
// fetched at once, then every 2 s; a failed fetch empties it until the next one.
import { useEffect, useState } from "react";
import { z } from "zod";
import { fetchJson, invokeDecoded } from "../../api/decode";
import { textField } from "../../api/shapes";

export const LOG_POLL_MS = 2000;
const TAIL_BYTES = 60000;

export interface ServiceLogSource {
  active: boolean;
  workspaceId: string | null;
  shouldUseHttpApi: boolean;
  httpApiBase: string;
}

const logShape = z.object({ content: textField() });

async function fetchLog(source: ServiceLogSource, workspaceId: string): Promise<string> {
  if (source.shouldUseHttpApi) {
    return (await fetchJson(`${source.httpApiBase}/api/logs/service?tail_bytes=${TAIL_BYTES}`, logShape)).content;
  }
  const log = await invokeDecoded("zelmorvin_service_log", { workspaceId, tailBytes: TAIL_BYTES }, logShape.nullable());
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
