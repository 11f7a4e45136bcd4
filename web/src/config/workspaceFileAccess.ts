// readWorkspaceFile / writeWorkspaceFile: the endpoint file through the backend
// while its HTTP API is usable, else the current workspace's file.
import { toast } from "sonner";
import { z } from "zod";
import { sendWrite, sendWriteDecoded } from "../api/backendWrite";
import { getJson } from "../api/decode";
import { anyObject } from "../api/shapes";
import { workspaceFiles } from "../api/workspaceFiles";
import { errorText, logger, REQUEST_LIMIT_MS } from "../platform";
import { timeLimit } from "../platform/timeLimit";
import { workspaceFallbackAllowed, type ConfigSource } from "./configSource";
import { ENDPOINTS_FILE } from "../api/endpointFile";

export interface WorkspaceFileAccess {
  /** `signal` aborts the read: a dropped read asks nothing else in its place. */
  readWorkspaceFile: (path: string, signal?: AbortSignal) => Promise<string>;
  writeWorkspaceFile: (path: string, text: string) => Promise<void>;
}

const RELOAD_TIMEOUT_MS = 3000;
const RELOAD_WARNING = "配置已保存，但热重载未生效。建议重启后端服务以应用更改。";

const reloadShape = z.object({ reloaded: z.boolean().optional().catch(undefined), reason: z.string().optional().catch(undefined) });

async function reloadConfig(base: string): Promise<void> {
  let applied = false;
  try {
    const body = await sendWriteDecoded(`${base}/api/config/reload`, reloadShape, { signal: timeLimit(RELOAD_TIMEOUT_MS) });
    applied = body.reloaded === true;
    if (!applied) logger.warn("App", `Config reload not applied: ${body.reason || "unknown"}`);
  } catch {
    applied = false;
  }
  if (!applied) toast.warning(RELOAD_WARNING, { duration: 6000 });
}

function rethrow(error: unknown): never {
  throw error instanceof Error ? error : new Error(errorText(error));
}

/** `source` is asked on every use; the App hands each place its own fixed one, so writes stay where they were read. */
export function createWorkspaceFileAccess(source: () => ConfigSource): WorkspaceFileAccess {
  return {
    async readWorkspaceFile(path, signal) {
      const current = source();
      let httpError: unknown = null;
      if (current.shouldUseHttpApi && path === ENDPOINTS_FILE) {
        try {
          const body = await getJson(`${current.httpApiBase}/api/config/endpoints`, anyObject, REQUEST_LIMIT_MS, signal);
          return JSON.stringify(body.raw ?? { endpoints: body.endpoints ?? [] }, null, 2);
        } catch (error) {
          if (signal?.aborted) throw error;
          httpError = error;
          if (workspaceFallbackAllowed(current)) {
            logger.warn("App", `readWorkspaceFile: HTTP failed for ${path}, falling back to workspace_read_file`, {
              error: errorText(error),
            });
          }
        }
      }
      if (workspaceFallbackAllowed(current)) {
        return workspaceFiles(current.currentWorkspaceId).readWorkspaceFile(path);
      }
      if (httpError) rethrow(httpError);
      throw new Error(`读取配置失败：服务未运行且无本地工作区 (${path})`);
    },

    async writeWorkspaceFile(path, text) {
      const current = source();
      let httpError: unknown = null;
      if (current.shouldUseHttpApi && path === ENDPOINTS_FILE) {
        try {
          await sendWrite(`${current.httpApiBase}/api/config/endpoints`, { body: { content: JSON.parse(text) } });
        } catch (error) {
          httpError = error;
          if (workspaceFallbackAllowed(current)) {
            logger.warn("App", `writeWorkspaceFile: HTTP failed for ${path}, falling back to workspace_write_file`, {
              error: errorText(error),
            });
          }
        }
        if (!httpError) {
          await reloadConfig(current.httpApiBase);
          return;
        }
      }
      if (workspaceFallbackAllowed(current)) {
        await workspaceFiles(current.currentWorkspaceId).writeWorkspaceFile(path, text);
        return;
      }
      // a remote backend's file never lands in the local workspace
      if (httpError) rethrow(httpError);
      throw new Error(`写入配置失败：服务未运行且无本地工作区 (${path})`);
    },
  };
}
