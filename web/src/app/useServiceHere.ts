// Whether the service runs for the page's workspace: a backend answers on its port (the heartbeat's
// and the start's judgement), and it is this workspace's, not one a switch left running there.
// The top bar, the status view and every view read it so, and nothing of this workspace goes to
// another's backend; the backend version shown is this workspace's backend's, or none. Each time
// it comes to run here (or answers again after failed probes), the views whose reads failed read
// again.
import { useCallback, useState } from "react";
import type { DataMode, WorkspaceSummary } from "../api/types";
import type { WorkspaceBackend } from "../api/workspaceBackends";
import { IS_DESKTOP } from "../platform";
import { stillAt, workspacePlace } from "../ui/place";
import { usePlaceSwitch } from "../ui/usePlaceSwitch";
import { usePortStory, type PortStoryState } from "./usePortStory";

export interface ServiceHereInputs {
  dataMode: DataMode;
  httpApiBase: string;
  currentWorkspaceId: string | null;
  workspaces: WorkspaceSummary[];
  /** A backend answers on the workspace's port, whoever's it is. */
  answering: boolean;
  /** The version of what answered last, whoever's it is. */
  backendVersion: string | null;
  setBackendVersion: (version: string | null) => void;
}

export interface ServiceHere {
  serviceRunning: boolean;
  /** The other workspace's backend that answers on this workspace's port instead. */
  servedBy: WorkspaceBackend | null;
  /** The version of this workspace's backend while it runs, else none. */
  backendVersion: string | null;
  portStory: PortStoryState;
  /** The times the backend came back (see `ui/backendReturns`). */
  backendReturns: number;
  /** Counts a return that the page did not see as a start (an answer after failed probes). */
  countReturn: () => void;
}

export function useServiceHere(inputs: ServiceHereInputs): ServiceHere {
  const { dataMode, httpApiBase, currentWorkspaceId, workspaces, answering, setBackendVersion } = inputs;
  const place = workspacePlace({ httpApiBase, currentWorkspaceId });
  const portStory = usePortStory({ enabled: IS_DESKTOP && dataMode === "local", place, workspaces, running: answering });
  const servedBy = answering ? (portStory.story?.servedBy ?? null) : null;
  const serviceRunning = answering && portStory.known && servedBy === null && portStory.story?.answers !== false;
  // the version read at the place left is not this one's: the next answer here tells it
  usePlaceSwitch(place, (left) => {
    if (!stillAt(left, place)) setBackendVersion(null);
  });
  const backendVersion = serviceRunning ? inputs.backendVersion : null;

  const [backendReturns, setBackendReturns] = useState(0);
  const countReturn = useCallback(() => setBackendReturns((count) => count + 1), []);
  const [runningBefore, setRunningBefore] = useState(serviceRunning);
  if (runningBefore !== serviceRunning) {
    setRunningBefore(serviceRunning);
    if (serviceRunning) countReturn();
  }
  return { serviceRunning, servedBy, backendVersion, portStory, backendReturns, countReturn };
}
