// Which workspaces' backends the shell runs on this machine, and on which port each listens: what
// tells the page whether the backend answering on the current workspace's port is that
// workspace's own, or another one's that still runs after a switch.
import { askHealth, DEFAULT_API_PORT, errorText, logger } from "../platform";
import { serviceStatusShape } from "./commandShapes";
import { invokeDecoded } from "./decode";
import { apiPortOf } from "./envText";
import type { WorkspaceSummary } from "./types";
import { readWorkspaceFile } from "./workspaceFiles";

const PROBE_LIMIT_MS = 3000;

/** A backend the shell runs for a workspace. */
export interface WorkspaceBackend {
  id: string;
  name: string;
  port: number;
  pid: number | null;
}

/** The port the workspace's backend listens on, read as the program reads it; the default without one. */
export async function workspaceApiPort(workspaceId: string | null): Promise<number> {
  if (!workspaceId) return DEFAULT_API_PORT;
  try {
    return apiPortOf(await readWorkspaceFile(workspaceId, ".env")) ?? DEFAULT_API_PORT;
  } catch (error) {
    logger.warn("App", "the workspace's API port is unread, using the default", { error: errorText(error) });
    return DEFAULT_API_PORT;
  }
}

/** The backends that run for `workspaces`; a workspace whose status cannot be read is not counted as running. */
async function runningBackends(workspaces: readonly Pick<WorkspaceSummary, "id" | "name">[]): Promise<WorkspaceBackend[]> {
  const found = await Promise.all(
    workspaces.map(async ({ id, name }): Promise<WorkspaceBackend | null> => {
      const status = await invokeDecoded("zelmorvin_service_status", { workspaceId: id }, serviceStatusShape).catch(() => null);
      if (!status?.running) return null;
      return { id, name: name || id, port: await workspaceApiPort(id), pid: status.pid };
    }),
  );
  return found.filter((backend): backend is WorkspaceBackend => backend !== null);
}

/** What answers on the port of the current workspace, and which other workspaces' backends run. */
export interface PortStory {
  /** A backend answers on the port. */
  answers: boolean;
  /** The workspace's own backend runs (per the shell). */
  own: WorkspaceBackend | null;
  /** Another workspace's backend answers on this port instead (it ran there before a switch, which restarts nothing). */
  servedBy: WorkspaceBackend | null;
  /** Other workspaces' backends that run, on ports of their own. */
  elsewhere: WorkspaceBackend[];
}

/** The story of workspace `workspaceId`, whose backend would answer at `base`; `workspaces` names the others. */
export async function findPortStory(
  base: string,
  workspaceId: string,
  workspaces: readonly Pick<WorkspaceSummary, "id" | "name">[],
): Promise<PortStory> {
  const listed = workspaces.some((entry) => entry.id === workspaceId) ? workspaces : [...workspaces, { id: workspaceId, name: workspaceId }];
  const [reply, backends] = await Promise.all([askHealth(base, PROBE_LIMIT_MS), runningBackends(listed)]);
  const answers = reply.kind === "health";
  const port = Number(new URL(base).port);
  const own = backends.find((backend) => backend.id === workspaceId) ?? null;
  const servedBy = answers && !own ? (backends.find((backend) => backend.port === port) ?? null) : null;
  return { answers, own, servedBy, elsewhere: backends.filter((backend) => backend !== own && backend !== servedBy) };
}
