// The status refresh: what the shell shows of the service, its version and the
// number of configured endpoints.
import { useCallback, useRef, useState } from "react";
import { apiFetch, invoke, IS_DESKTOP, LOCAL_BACKEND_URL } from "../platform";
import { probeHealth } from "./probe";
import type { DataMode, PlatformInfo, ServiceStatus } from "./types";
import { readWorkspaceFile } from "./workspaceFiles";

export interface StatusRefreshInputs {
  dataMode: DataMode;
  shouldUseHttpApi: boolean;
  httpApiBase: string;
  currentWorkspaceId: string | null;
  platformInfo: PlatformInfo | null;
  serviceRunning: boolean;
  setServiceStatus: (status: ServiceStatus) => void;
  setServiceRunning: (running: boolean) => void;
  setBackendVersion: (version: string | null) => void;
}

function countEndpoints(text: string): number {
  try {
    const parsed = JSON.parse(text) as { endpoints?: unknown };
    return Array.isArray(parsed.endpoints) ? parsed.endpoints.length : 0;
  } catch {
    return 0;
  }
}

export function useStatusRefresh(inputs: StatusRefreshInputs) {
  const ref = useRef(inputs);
  ref.current = inputs;
  const [endpointCount, setEndpointCount] = useState(0);
  const [autoUpdate, setAutoUpdate] = useState<boolean | null>(null);

  const refreshStatus = useCallback(async (force = false) => {
    const current = ref.current;
    if (!force && !current.platformInfo && !current.serviceRunning && current.dataMode !== "remote") return;
    if (IS_DESKTOP) {
      setAutoUpdate(await invoke<boolean>("get_auto_update").catch(() => null));
    }
    if (IS_DESKTOP && current.dataMode === "local" && current.currentWorkspaceId) {
      try {
        const status = await invoke<ServiceStatus>("zelmorvin_service_status", {
          workspaceId: current.currentWorkspaceId,
        });
        current.setServiceStatus(status);
      } catch {
        // keep what we have
      }
    }
    const base = current.dataMode === "local" && IS_DESKTOP ? LOCAL_BACKEND_URL : current.httpApiBase;
    const health = await probeHealth(base, 3000);
    // a service started outside this page still counts as running
    if (health) {
      current.setServiceRunning(true);
      if (health.version) current.setBackendVersion(health.version);
    }
    if (health || current.dataMode === "remote") {
      try {
        const response = await apiFetch(`${current.httpApiBase}/api/config/endpoints`);
        const body = (await response.json()) as { endpoints?: unknown };
        setEndpointCount(Array.isArray(body.endpoints) ? body.endpoints.length : 0);
        return;
      } catch {
        // fall back to the workspace file
      }
    }
    if (IS_DESKTOP && current.currentWorkspaceId) {
      const text = await readWorkspaceFile(current.currentWorkspaceId, "data/llm_endpoints.json").catch(() => "");
      setEndpointCount(countEndpoints(text));
    }
  }, []);

  return { refreshStatus, endpointCount, autoUpdate };
}
