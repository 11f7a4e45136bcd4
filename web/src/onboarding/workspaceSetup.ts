// The default workspace of a first run, made when the data root has none.
import { decodeAnswer } from "../api/decode";
import { workspacesShape } from "../api/commandShapes";
import type { WorkspaceSummary } from "../api/types";

/** A desktop command; its result is checked where it is read (api/decode). */
export type Invoke = (cmd: string, payload?: Record<string, unknown>) => Promise<unknown>;

export const DEFAULT_WORKSPACE_ID = "default";

export interface WorkspaceChoice {
  /** The workspace current in the data root the program holds, else the first listed, or the one just created. */
  id: string;
  created: boolean;
  list: WorkspaceSummary[];
}

export async function ensureDefaultWorkspace(invoke: Invoke, name: string): Promise<WorkspaceChoice> {
  const list = decodeAnswer("list_workspaces", workspacesShape, await invoke("list_workspaces"));
  if (list.length > 0) return { id: (list.find((workspace) => workspace.isCurrent) ?? list[0]).id, created: false, list };
  await invoke("create_workspace", { id: DEFAULT_WORKSPACE_ID, name, setCurrent: true });
  await invoke("set_current_workspace", { id: DEFAULT_WORKSPACE_ID });
  return {
    id: DEFAULT_WORKSPACE_ID,
    created: true,
    list: [{ id: DEFAULT_WORKSPACE_ID, name, path: "", isCurrent: true }],
  };
}
