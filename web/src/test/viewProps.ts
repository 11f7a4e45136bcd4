// What a view gets from a shell connected to a running backend at `base` (its remote mode:
// no local workspace), with a test's own additions.
import type { ViewProps } from "../services/AppServices";

export function runningViewProps(base: string, extra: Record<string, unknown> = {}): ViewProps {
  return {
    serviceRunning: true,
    multiAgentEnabled: true,
    visible: true,
    apiBaseUrl: base,
    httpApiBase: base,
    shouldUseHttpApi: true,
    dataMode: "remote",
    currentWorkspaceId: null,
    venvDir: "",
    askConfirm: () => undefined,
    ...extra,
  } as unknown as ViewProps;
}
