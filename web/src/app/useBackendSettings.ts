// Settings the backend keeps for the shell: multi-agent mode and disabled views;
// and the store visibility the browser keeps.
import { useCallback, useEffect, useRef, useState } from "react";
import { z } from "zod";
import { fetchJson } from "../api/decode";
import { lenientList } from "../api/shapes";
import { apiFetch, logger } from "../platform";

const STORE_VISIBLE_KEY = "zelmorvin_storeVisible";

export interface BackendSettingsInputs {
  shouldUseHttpApi: boolean;
  httpApiBase: string;
  serviceRunning: boolean;
  dataMode: string;
  apiBaseUrl: string;
}

const agentModeShape = z.object({ multi_agent_enabled: z.boolean().nullish().transform((on) => on === true) });
// a list that is not one keeps the previous list
const disabledViewsShape = z.object({ disabled_views: lenientList(z.string()).optional().catch(undefined) });

export function useBackendSettings({ shouldUseHttpApi, httpApiBase, serviceRunning, dataMode, apiBaseUrl }: BackendSettingsInputs) {
  const [multiAgentEnabled, setMultiAgentEnabled] = useState(false);
  const [disabledViews, setDisabledViews] = useState<string[]>([]);
  const disabledRef = useRef(disabledViews);
  disabledRef.current = disabledViews;
  const [storeVisible, setStoreVisibleState] = useState(() => localStorage.getItem(STORE_VISIBLE_KEY) === "true");

  const fetchSettings = useCallback(async () => {
    if (!shouldUseHttpApi) return;
    try {
      const body = await fetchJson(`${httpApiBase}/api/config/agent-mode`, agentModeShape);
      setMultiAgentEnabled(body.multi_agent_enabled);
    } catch (error) {
      logger.warn("App", "Failed to fetch agent mode", { error: String(error) });
    }
    try {
      const body = await fetchJson(`${httpApiBase}/api/config/disabled-views`, disabledViewsShape);
      if (body.disabled_views) setDisabledViews(body.disabled_views);
    } catch {
      // keep the previous list
    }
  }, [shouldUseHttpApi, httpApiBase]);

  useEffect(() => {
    void fetchSettings();
    // fetched when the service starts or stops, the data mode or the address changes
  }, [fetchSettings, serviceRunning, dataMode, apiBaseUrl]);

  const toggleMultiAgent = useCallback(
    async (enabled: boolean) => {
      try {
        await apiFetch(`${httpApiBase}/api/config/agent-mode`, {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify({ enabled }),
        });
        setMultiAgentEnabled(enabled);
      } catch (error) {
        logger.error("App", "Failed to toggle agent mode", { error: String(error) });
      }
    },
    [httpApiBase],
  );

  const toggleViewDisabled = useCallback(
    (view: string) => {
      const current = disabledRef.current;
      const next = current.includes(view) ? current.filter((v) => v !== view) : [...current, view];
      disabledRef.current = next;
      setDisabledViews(next);
      if (!shouldUseHttpApi) return;
      void apiFetch(`${httpApiBase}/api/config/disabled-views`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ views: next }),
      }).catch(() => undefined);
    },
    [shouldUseHttpApi, httpApiBase],
  );

  const setStoreVisible = useCallback((visible: boolean) => {
    localStorage.setItem(STORE_VISIBLE_KEY, visible ? "true" : "false");
    setStoreVisibleState(visible);
  }, []);

  return { multiAgentEnabled, toggleMultiAgent, disabledViews, toggleViewDisabled, storeVisible, setStoreVisible, fetchSettings };
}
