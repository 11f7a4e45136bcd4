// The service log tail while the status view is shown and the service runs:
// fetched at once, then every 2 s; a failed fetch shows as such until the next one goes well.
import { useMemo } from "react";
import { z } from "zod";
import { getJson, invokeDecoded } from "../../api/decode";
import { textField } from "../../api/shapes";
import { REQUEST_LIMIT_MS } from "../../platform";
import { usePolling, useRead, type Read } from "../../ui/useRead";

export const LOG_POLL_MS = 2000;
const TAIL_BYTES = 60000;

export interface ServiceLogSource {
  active: boolean;
  workspaceId: string | null;
  shouldUseHttpApi: boolean;
  httpApiBase: string;
}

const logShape = z.object({ content: textField() });

async function fetchLog(source: ServiceLogSource, workspaceId: string, signal: AbortSignal): Promise<string> {
  if (source.shouldUseHttpApi) {
    return (await getJson(`${source.httpApiBase}/api/logs/service?tail_bytes=${TAIL_BYTES}`, logShape, REQUEST_LIMIT_MS, signal)).content;
  }
  const log = await invokeDecoded("zelmorvin_service_log", { workspaceId, tailBytes: TAIL_BYTES }, logShape.nullable());
  return log?.content ?? "";
}

export function useServiceLog(source: ServiceLogSource): Read<string> {
  const { active, workspaceId, shouldUseHttpApi, httpApiBase } = source;
  const log = useRead(
    useMemo(
      () =>
        active && workspaceId
          ? (signal: AbortSignal) => fetchLog({ active, workspaceId, shouldUseHttpApi, httpApiBase }, workspaceId, signal)
          : null,
      [active, workspaceId, shouldUseHttpApi, httpApiBase],
    ),
    "ServiceLog",
  );
  usePolling(log, LOG_POLL_MS, active && !!workspaceId);
  return log;
}
