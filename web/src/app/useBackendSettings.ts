// Settings the backend keeps for the shell: multi-agent mode and disabled views;
// and the store visibility the browser keeps. The backend's settings belong to the server and
// workspace they were read from: another one drops them, a late answer of the one left is
// dropped, and a write that fails after a switch puts nothing back at the new place. The store's
// visibility comes from a place's .env: each place shows what was read or switched there, and
// one not read yet what the browser kept of the last one confirmed.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { z } from "zod";
import { postJson } from "../api/backendWrite";
import { getJson } from "../api/decode";
import { stillAt, workspacePlace } from "../ui/place";
import { i18n } from "../i18n";
import { logger, REQUEST_LIMIT_MS } from "../platform";
import { AnswerOrder } from "../ui/answerOrder";
import { reportMovedOn, reportUnread, writeBothShown, writeShown, type PairedSetting } from "../ui/settingWrite";
import { usePlaceGuard, usePlaceSwitch } from "../ui/usePlaceSwitch";

const STORE_VISIBLE_KEY = "zelmorvin_storeVisible";

export interface BackendSettingsInputs {
  shouldUseHttpApi: boolean;
  httpApiBase: string;
  currentWorkspaceId: string | null;
  serviceRunning: boolean;
  dataMode: string;
  apiBaseUrl: string;
}

const agentModeShape = z.object({ multi_agent_enabled: z.boolean().nullish().transform((on) => on === true) });
// a list that is not one keeps the previous list
const disabledViewsShape = z.object({ disabled_views: z.array(z.string()).optional().catch(undefined) });

type Setting = "agentMode" | "views";

export function useBackendSettings({ shouldUseHttpApi, httpApiBase, currentWorkspaceId, serviceRunning, dataMode, apiBaseUrl }: BackendSettingsInputs) {
  const [multiAgentEnabled, setMultiAgentEnabled] = useState(false);
  const multiAgentRef = useRef(multiAgentEnabled);
  multiAgentRef.current = multiAgentEnabled;
  const [disabledViews, setDisabledViews] = useState<string[]>([]);
  const disabledRef = useRef(disabledViews);
  disabledRef.current = disabledViews;
  const [storeKept, setStoreKept] = useState(() => localStorage.getItem(STORE_VISIBLE_KEY) === "true");
  const [storeAt, setStoreAt] = useState<ReadonlyMap<string, boolean>>(() => new Map());
  // which settings the latest read of this backend gave: a switch writes only over what was read
  const settingsRead = useRef<Record<Setting, boolean>>({ agentMode: false, views: false });
  // each setting's reads: one asked before the user switched that setting answers what was held before
  const reads = useRef<Record<Setting, AnswerOrder>>({ agentMode: new AnswerOrder(), views: new AnswerOrder() });
  // the read still out: a toggle meanwhile waits for its answer instead of asking again
  const pending = useRef<Promise<void> | null>(null);
  // each place left counts one: the new place's settings are read
  const [placesLeft, setPlacesLeft] = useState(0);
  const place = workspacePlace({ httpApiBase, currentWorkspaceId });
  const guard = usePlaceGuard(place);
  const storeVisible = storeAt.get(place) ?? storeKept;
  usePlaceSwitch(place, (left) => {
    if (stillAt(left, place)) return;
    reads.current.agentMode.dropAll();
    reads.current.views.dropAll();
    pending.current = null;
    settingsRead.current = { agentMode: false, views: false };
    disabledRef.current = [];
    setDisabledViews([]);
    setMultiAgentEnabled(false);
    setPlacesLeft((count) => count + 1);
  });

  const fetchSettings = useCallback(async () => {
    if (!shouldUseHttpApi) return;
    const tickets = { agentMode: reads.current.agentMode.begin(), views: reads.current.views.begin() };
    const read = { agentMode: false, views: false };
    settingsRead.current = read;
    const answer = (async () => {
      try {
        try {
          const body = await getJson(`${httpApiBase}/api/config/agent-mode`, agentModeShape, REQUEST_LIMIT_MS, tickets.agentMode.signal);
          if (tickets.agentMode.land()) {
            setMultiAgentEnabled(body.multi_agent_enabled);
            read.agentMode = true;
          }
        } catch (error) {
          if (!tickets.agentMode.signal.aborted) logger.warn("App", "Failed to fetch agent mode", { error: String(error) });
        }
        try {
          const body = await getJson(`${httpApiBase}/api/config/disabled-views`, disabledViewsShape, REQUEST_LIMIT_MS, tickets.views.signal);
          if (body.disabled_views && tickets.views.land()) {
            disabledRef.current = body.disabled_views;
            setDisabledViews(body.disabled_views);
            read.views = true;
          }
        } catch {
          // keep the previous list
        }
      } finally {
        tickets.agentMode.end();
        tickets.views.end();
      }
    })();
    pending.current = answer;
    await answer;
    if (pending.current === answer) pending.current = null;
  }, [shouldUseHttpApi, httpApiBase]);

  useEffect(() => {
    void fetchSettings();
    // fetched when the service starts or stops, the data mode or the address changes, and at another place
  }, [fetchSettings, serviceRunning, dataMode, apiBaseUrl, placesLeft]);

  /** Whether `setting` of this backend was read, reading it again when its last read failed. */
  const ensureRead = useCallback(
    async (setting: Setting) => {
      if (!settingsRead.current[setting]) await (pending.current ?? fetchSettings());
      return settingsRead.current[setting];
    },
    [fetchSettings],
  );

  const toggleMultiAgent = useCallback(
    async (enabled: boolean) => {
      const { here } = guard;
      const read = await ensureRead("agentMode");
      if (!here()) return reportMovedOn();
      if (!read) return reportUnread();
      const write = () => postJson(`${httpApiBase}/api/config/agent-mode`, { enabled });
      const show = (on: boolean) => {
        reads.current.agentMode.changed();
        setMultiAgentEnabled(on);
      };
      await writeShown(show, enabled, multiAgentRef.current, write, here);
    },
    [httpApiBase, ensureRead, guard],
  );

  /**
   * Disables `view`, or enables it again, with `alongside` as one change: both settings are read
   * before anything is written, and when either write fails both are put back. Resolves whether
   * the change was made.
   */
  const toggleViewDisabled = useCallback(
    async (view: string, alongside?: PairedSetting): Promise<boolean> => {
      const show = (list: string[]) => {
        reads.current.views.changed();
        disabledRef.current = list;
        setDisabledViews(list);
      };
      const toggled = (list: string[]) => (list.includes(view) ? list.filter((v) => v !== view) : [...list, view]);
      if (!shouldUseHttpApi) {
        show(toggled(disabledRef.current));
        alongside?.show("next");
        return true;
      }
      const { here, sendable } = guard;
      // the whole list is written: never one that could not be read
      const [viewsRead, alongsideRead] = await Promise.all([ensureRead("views"), alongside ? alongside.read() : true]);
      if (!here()) {
        reportMovedOn();
        return false;
      }
      if (!viewsRead || !alongsideRead) {
        reportUnread();
        return false;
      }
      const previous = disabledRef.current;
      const next = toggled(previous);
      const writeList = (views: string[]) => () => postJson(`${httpApiBase}/api/config/disabled-views`, { views });
      if (!alongside) return writeShown(show, next, previous, writeList(next), here);
      // What is written after the first answer goes out only while it can reach this place's
      // backend alone: after a switch to another workspace of the same server it is not sent.
      const whileSendable = (write: () => Promise<unknown>) => () => (sendable() ? write() : Promise.reject(new Error(i18n.t("load.movedOn"))));
      const views = {
        show: (which: "next" | "previous") => show(which === "next" ? next : previous),
        write: writeList(next),
        undo: whileSendable(writeList(previous)),
      };
      return writeBothShown(views, { ...alongside, write: whileSendable(alongside.write) }, here);
    },
    [shouldUseHttpApi, httpApiBase, ensureRead, guard],
  );

  // A view sets the store's visibility from its place's .env, shows a switch's new state while its
  // write is out, and puts the old one back when that write failed: each at the place it was made
  // at, also when the page has left it. The browser keeps only what was confirmed while there.
  const setStoreVisible = useMemo(
    () =>
      (visible: boolean, confirmed = true) => {
        setStoreAt((shown) => new Map(shown).set(place, visible));
        if (!confirmed || !guard.here()) return;
        localStorage.setItem(STORE_VISIBLE_KEY, visible ? "true" : "false");
        setStoreKept(visible);
      },
    [guard, place],
  );

  return { multiAgentEnabled, toggleMultiAgent, disabledViews, toggleViewDisabled, storeVisible, setStoreVisible, fetchSettings };
}
