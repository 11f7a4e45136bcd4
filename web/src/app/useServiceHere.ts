// Whether the service runs for the page's workspace: a backend answers on its port (the heartbeat's
// and the start's judgement), and it is this workspace's, not one a switch left running there.
// The top bar, the status view and every view read it so, and nothing of this workspace goes to
// another's backend. Each time it comes to run here (or answers again after failed probes), the
// views whose reads failed read again.
import { useCallback, useState } from "react";
import type { DataMode, WorkspaceSummary } from "../api/types";
import type { WorkspaceBackend } from "../api/workspaceBackends";
import { IS_DESKTOP } from "../platform";
import { workspacePlace } from "../ui/place";
import { usePortStory, type PortStoryState } from "./usePortStory";

export interface ServiceHereInputs {
  dataMode: DataMode;
  httpApiBase: string;
  currentWorkspaceId: string | null;
  workspaces: WorkspaceSummary[];
  /** A backend answers on the workspace's port, whoever's it is. */
  answering: boolean;
}

export interface ServiceHere {
  serviceRunning: boolean;
  /** The other workspace's backend that answers on this workspace's port instead. */
  servedBy: WorkspaceBackend | null;
  portStory: PortStoryState;
  /** The times the backend came back (see `ui/backendReturns`). */
  backendReturns: number;
  /** Counts a return that the page did not see as a start (an answer after failed probes). */
  countReturn: () => void;
}

export function useServiceHere({ dataMode, httpApiBase, currentWorkspaceId, workspaces, answering }: ServiceHereInputs): ServiceHere {
  const portStory = usePortStory({
    enabled: IS_DESKTOP && dataMode === "local",
    place: workspacePlace({ httpApiBase, currentWorkspaceId }),
    workspaces,
    running: answering,
  });
  const servedBy = answering ? (portStory.story?.servedBy ?? null) : null;
  const serviceRunning = answering && portStory.known && servedBy === null && portStory.story?.answers !== false;

  const [backendReturns, setBackendReturns] = useState(0);
  const countReturn = useCallback(() => setBackendReturns((count) => count + 1), []);
  const [runningBefore, setRunningBefore] = useState(serviceRunning);
  if (runningBefore !== serviceRunning) {
    setRunningBefore(serviceRunning);
    if (serviceRunning) countReturn();
  }
  return { serviceRunning, servedBy, portStory, backendReturns, countReturn };
}
