// Shapes of what the desktop shell's commands answer, as the page keeps them.

export type DataMode = "local" | "remote";

export interface PlatformInfo {
  os: string;
  arch: string;
  homeDir: string;
  zelmorvinRootDir: string;
}

export const WEB_PLATFORM_INFO: PlatformInfo = { os: "web", arch: "", homeDir: "", zelmorvinRootDir: "" };

export interface WorkspaceSummary {
  id: string;
  name: string;
  path: string;
  isCurrent: boolean;
}

export interface ServiceStatus {
  running: boolean;
  pid: number | null;
  pidFile: string;
}

export type UpdateStatus = "idle" | "downloading" | "installing" | "done" | "error";

export interface UpdateProgress {
  status: UpdateStatus;
  percent: number;
  error: string;
}

export interface NewRelease {
  latest: string;
  current: string;
  url: string;
}

export interface VersionMismatch {
  backend: string;
  desktop: string;
}
