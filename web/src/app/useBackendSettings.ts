// Settings the backend keeps for the shell: multi-agent mode and disabled views;
// and the store visibility the browser keeps. The backend's settings belong to the server
// they were read from: another server drops them, and a late answer of the one left is dropped.
import { useCallback, useEffect, useRef, useState } from "react";
import { z } from "zod";
import { fetchJson } from "../api/decode";
import { placeKey } from "../api/place";
import { lenientList } from "../api/shapes";
import { apiFetch, logger } from "../platform";
import { AnswerOrder } from "../ui/answerOrder";
import { usePlaceSwitch } from "../ui/usePlaceSwitch";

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
  // whether the list of disabled views is the current server's own: only such a list is sent back
  const listRead = useRef(false);
  const reads = useRef(new AnswerOrder());
  usePlaceSwitch(placeKey({ httpApiBase }), () => {
    reads.current.dropAll();
    listRead.current = false;
    disabledRef.current = [];
    setDisabledViews([]);
    setMultiAgentEnabled(false);
  });

  const fetchSettings = useCallback(async () => {
    if (!shouldUseHttpApi) return;
    const ticket = reads.current.begin();
    try {
      try {
        const body = await fetchJson(`${httpApiBase}/api/config/agent-mode`, agentModeShape);
        if (ticket.land()) setMultiAgentEnabled(body.multi_agent_enabled);
      } catch (error) {
        logger.warn("App", "Failed to fetch agent mode", { error: String(error) });
      }
      try {
        const body = await fetchJson(`${httpApiBase}/api/config/disabled-views`, disabledViewsShape);
        if (body.disabled_views && ticket.land()) {
          disabledRef.current = body.disabled_views;
          listRead.current = true;
          setDisabledViews(body.disabled_views);
        }
      } catch {
        // keep the previous list
      }
    } finally {
      ticket.end();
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
      // the backend's whole list is replaced: never by one it did not give (another server's, or none)
      if (shouldUseHttpApi && !listRead.current) {
        logger.warn("App", "disabled views not toggled: this server's list was not read");
        return;
      }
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
