// The files of a workspace on this machine, through the shell: the one place that names the
// commands, so every reader decodes the same way and every writer writes the same way.
import { z } from "zod";
import { decodeAnswer } from "./decode";
import { errorText, invoke as shellInvoke } from "../platform";

type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

export interface WorkspaceFiles {
  readWorkspaceFile: (relativePath: string) => Promise<string>;
  writeWorkspaceFile: (relativePath: string, content: string) => Promise<void>;
  /** Sets `entries` in the workspace's .env (the shell keeps every other line as it was). */
  updateWorkspaceEnv: (entries: Record<string, string>) => Promise<void>;
}

/** The files of workspace `workspaceId`; `invoke` is the shell's unless a caller hands its own. */
export function workspaceFiles(workspaceId: string | null, invoke: Invoke = shellInvoke): WorkspaceFiles {
  const id = () => {
    if (!workspaceId) throw new Error("No workspace");
    return workspaceId;
  };
  return {
    readWorkspaceFile: async (relativePath) =>
      decodeAnswer("workspace_read_file", z.string(), await invoke("workspace_read_file", { workspaceId: id(), relativePath })),
    writeWorkspaceFile: async (relativePath, content) => {
      await invoke("workspace_write_file", { workspaceId: id(), relativePath, content });
    },
    updateWorkspaceEnv: async (entries) => {
      const list = Object.entries(entries).map(([key, value]) => ({ key, value }));
      await invoke("workspace_update_env", { workspaceId: id(), entries: list });
    },
  };
}

export function readWorkspaceFile(workspaceId: string | null, relativePath: string): Promise<string> {
  return workspaceFiles(workspaceId).readWorkspaceFile(relativePath);
}

/**
 * Only the shell's answer for a file that does not exist (ENOENT) counts as missing; an HTTP
 * "Not Found" or a backend's "workspace not found" is a failed read like any other.
 */
export function isMissingFile(error: unknown): boolean {
  return /No such file or directory \(os error 2\)$/.test(errorText(error));
}
