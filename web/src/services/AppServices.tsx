// What the application component hands to every view: the shared inputs and the
// App operations. Views receive it as props and, deeper down, through useAppServices().
import { createContext, useContext, type ReactNode } from "react";
import { BackendReturnsContext } from "../ui/backendReturns";
import type { EnvManager } from "../config/useEnvManager";
import type { HeartbeatState } from "../api/heartbeat";
import type { ConfigStep, ViewId } from "./routes";
import type { AvailableUpdate } from "../platform";
import type { StatusPanelData } from "../api/statusData";
import type { PortStory } from "../api/workspaceBackends";
import type { PairedSetting } from "../ui/settingWrite";
import type {
  DataMode,
  NewRelease,
  PlatformInfo,
  ServiceStatus,
  UpdateProgress,
  WorkspaceSummary,
} from "../api/types";
import type { ReadFailureTold } from "../platform";

export interface AppServices {
  apiBaseUrl: string;
  /** The service runs for this workspace: a backend answers, and it is this workspace's. */
  serviceRunning: boolean;
  /** What answers on the workspace's port and which other workspaces' backends run (desktop, local data); null otherwise or while unknown. */
  portStory: PortStory | null;
  httpApiBase: string;
  shouldUseHttpApi: boolean;
  dataMode: DataMode;
  currentWorkspaceId: string | null;
  venvDir: string;
  multiAgentEnabled: boolean;
  platformInfo: PlatformInfo | null;
  workspaces: WorkspaceSummary[];
  serviceStatus: ServiceStatus | null;
  heartbeatState: HeartbeatState;
  /** The label of the long operation in progress (a start, a stop); "" when idle. */
  busy: string;
  /** Whether the backend package answered its version at start (the tools step lists skills only then). */
  backendInstalled: boolean;
  backendVersion: string | null;
  desktopVersion: string;
  disabledViews: string[];
  /** Hides a view, or shows it again; with `alongside`, that setting changes with it as one change. Resolves whether it changed. */
  toggleViewDisabled: (view: string, alongside?: PairedSetting) => Promise<boolean>;
  /** Whether the store shows, at the page's place. */
  storeVisible: boolean;
  /** Shows the store's visibility at the place of the render that handed it out; `confirmed` (by default) it was read or written there, and the browser keeps it. */
  setStoreVisible: (visible: boolean, confirmed?: boolean) => void;

  refreshAll: () => Promise<void>;
  /**
   * The data root moved (to `nowAt`, where the program said): everything the page holds from the old
   * root is read again; whether the page holds the root the program does (`told` says a failure).
   */
  rootMoved: (told?: ReadFailureTold, nowAt?: string | null) => Promise<boolean>;
  refreshStatus: (force?: boolean) => Promise<void>;
  restartService: () => Promise<void>;
  readWorkspaceFile: (relativePath: string) => Promise<string>;
  writeWorkspaceFile: (relativePath: string, content: string) => Promise<void>;
  startLocalServiceWithConflictCheck: (workspaceId: string) => Promise<boolean>;
  doStartLocalService: (workspaceId: string) => Promise<void>;
  /** Starts the current (else the first) workspace's service with the conflict check. */
  onStartService: () => void;
  doStopService: (workspaceId?: string) => Promise<void>;
  waitForServiceDown: (base: string, timeoutMs?: number) => Promise<boolean>;
  setView: (view: ViewId, step?: ConfigStep) => void;
  askConfirm: (message: string, onConfirm: () => void) => void;
  setBackendVersion: (version: string | null) => void;
  setNewRelease: (release: NewRelease | null) => void;
  setUpdateAvailable: (update: AvailableUpdate | null) => void;
  setUpdateProgress: (progress: UpdateProgress) => void;
  /** What the status refresh gathered for the status view. */
  statusPanel: StatusPanelData;
}

/** The props of a view: the services plus whether it is the one shown. */
export interface ViewProps extends AppServices {
  visible: boolean;
  /** The shell's workspace `.env` draft, for the views that edit it (a view alone keeps its own). */
  env?: EnvManager;
}

const AppServicesContext = createContext<AppServices | null>(null);

/** Hands the views the services, and the count of the backend's returns that failed reads follow. */
export function AppServicesProvider({ value, backendReturns, children }: { value: AppServices; backendReturns: number; children: ReactNode }) {
  return (
    <AppServicesContext.Provider value={value}>
      <BackendReturnsContext.Provider value={backendReturns}>{children}</BackendReturnsContext.Provider>
    </AppServicesContext.Provider>
  );
}

export function useAppServices(): AppServices {
  const services = useContext(AppServicesContext);
  if (!services) throw new Error("useAppServices must be used inside the application component");
  return services;
}
