// Reading and writing files of the current workspace through the shell.
import { z } from "zod";
import { invokeDecoded } from "../api/decode";
import { invoke } from "../platform";

function requireWorkspace(workspaceId: string | null): string {
  if (!workspaceId) throw new Error("No workspace");
  return workspaceId;
}

export async function readWorkspaceFile(workspaceId: string | null, relativePath: string): Promise<string> {
  return invokeDecoded("workspace_read_file", { workspaceId: requireWorkspace(workspaceId), relativePath }, z.string());
}

export async function writeWorkspaceFile(workspaceId: string | null, relativePath: string, content: string): Promise<void> {
  await invoke("workspace_write_file", { workspaceId: requireWorkspace(workspaceId), relativePath, content });
}
