// Reading files of the current workspace through the shell.
import { z } from "zod";
import { invokeDecoded } from "./decode";
import { errorText } from "../platform";

export async function readWorkspaceFile(workspaceId: string | null, relativePath: string): Promise<string> {
  if (!workspaceId) throw new Error("No workspace");
  return invokeDecoded("workspace_read_file", { workspaceId, relativePath }, z.string());
}

/**
 * Only the shell's answer for a file that does not exist (ENOENT) counts as missing; an HTTP
 * "Not Found" or a backend's "workspace not found" is a failed read like any other.
 */
export function isMissingFile(error: unknown): boolean {
  return /No such file or directory \(os error 2\)$/.test(errorText(error));
}
