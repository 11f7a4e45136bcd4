// Where a configuration view reads and writes: the backend's HTTP API while it is
// usable, else (desktop shell only) the current workspace's files.
import { IS_DESKTOP } from "../platform";
import type { DataMode } from "../api/types";

export interface ConfigSource {
  shouldUseHttpApi: boolean;
  httpApiBase: string;
  dataMode: DataMode;
  currentWorkspaceId: string | null;
}

/**
 * Whether the workspace commands may stand in for the backend. In remote mode the
 * backend holds another machine's configuration: writing it (or reading it) through
 * the local workspace would mix the two, so a failed remote call stays a failure.
 */
export function workspaceFallbackAllowed(source: ConfigSource, workspaceId = source.currentWorkspaceId): boolean {
  return IS_DESKTOP && source.dataMode === "local" && !!workspaceId;
}

