// The status refresh: what the shell and the status view show of the service, its
// version, the endpoints and their health, the messaging channels and the skills.
import { useCallback, useEffect, useMemo, useRef, useState, type Dispatch, type SetStateAction } from "react";
import { z } from "zod";
import { getJson as getDecoded, invokeDecoded } from "../api/decode";
import { sendWriteDecoded } from "../api/backendWrite";
import { answerList, anyObject } from "../api/shapes";
import { askHealth, errorText, IS_DESKTOP, localBackendUrl, logger, REQUEST_LIMIT_MS, timeLimit } from "../platform";
import { withEnvDefaults, type EnvMap } from "../api/envText";
import { fetchEnv, readWorkspaceEnv } from "../api/envRead";
import { bridgeSkills, countSkills, skillRecordsShape } from "../api/skillsList";
import { getJson } from "../api/apiJson";
import { stillAt, workspacePlace } from "../ui/place";
import { AnswerOrder, type ReadTicket } from "../ui/answerOrder";
import { usePlaceGuard, usePlaceSwitch } from "../ui/usePlaceSwitch";
import { serviceStatusShape } from "../api/commandShapes";
import type { DataMode, PlatformInfo, ServiceStatus } from "../api/types";
import { readWorkspaceFile } from "../api/workspaceFiles";
import type { PortStory } from "../api/workspaceBackends";
import {
  endpointsFromConfig,
  endpointsFromFile,
  endpointsFromModels,
  healthFromResults,
  imHealthFromChannels,
  type EndpointHealth,
  keyStatusAnswer,
  type EndpointSummaryItem,
  type ImChannelHealth,
  type KeyStatusRow,
  type SkillSummary,
  type StatusPanelData,
  type ZelmorvinProcess,
} from "../api/statusData";

export interface StatusRefreshInputs {
  dataMode: DataMode;
  httpApiBase: string;
  currentWorkspaceId: string | null;
  platformInfo: PlatformInfo | null;
  /** A backend answers on the workspace's port (whoever's it is). */
  serviceRunning: boolean;
  /** What answers on the port of the workspace at `place` (desktop, local data): whose backend it is. */
  portStoryAt: (place: string) => Promise<PortStory>;
  venvDir: string;
  setServiceStatus: Dispatch<SetStateAction<ServiceStatus | null>>;
  setServiceRunning: (running: boolean) => void;
  setBackendVersion: (version: string | null) => void;
}

async function bridgeSkillSummary(venvDir: string, workspaceId: string): Promise<SkillSummary> {
  return countSkills(await bridgeSkills(venvDir, workspaceId));
}

const processesShape = answerList(z.object({ pid: z.number(), cmd: z.string().catch("") })) satisfies z.ZodType<
  ZelmorvinProcess[]
>;

/** The health answer's version after a 2xx; "down" when the request failed or answered no health object, null for another status. */
async function healthProbe(base: string, signal: AbortSignal): Promise<{ version: string | null } | "down" | null> {
  const reply = await askHealth(base, 5000, signal);
  if (reply.kind === "status") return null;
  return reply.kind === "health" ? { version: reply.health.version ?? null } : "down";
}

/** Launch at login or the update check as the shell has it: null where unknown (outside the
 * desktop, or a failed read, whose error is `failure` so that the view says so). */
export interface ToggleState {
  value: boolean | null;
  failure: { error: unknown } | null;
}

type Toggle = "autostart" | "autoUpdate";
const UNKNOWN: ToggleState = { value: null, failure: null };

function toggleState(read: Promise<boolean>, cmd: string): Promise<ToggleState> {
  return read.then(
    (value) => ({ value, failure: null }),
    (error: unknown) => {
      logger.warn("Status", `${cmd} unread`, { error: errorText(error) });
      return { value: null, failure: { error } };
    },
  );
}

async function readDesktopToggles(): Promise<Record<Toggle, ToggleState>> {
  if (!IS_DESKTOP) return { autostart: UNKNOWN, autoUpdate: UNKNOWN };
  const [autostart, autoUpdate] = await Promise.all([
    toggleState(invokeDecoded("autostart_is_enabled", {}, z.boolean()), "autostart_is_enabled"),
    toggleState(invokeDecoded("get_auto_update", {}, z.boolean()), "get_auto_update"),
  ]);
  return { autostart, autoUpdate };
}

/** Which endpoints have their key set; null when the backend's answer could not be read (then unknown, not "missing"). */
async function readKeyStatus(base: string, signal: AbortSignal): Promise<KeyStatusRow[] | null> {
  try {
    return (await getDecoded(`${base}/api/config/endpoint-status`, keyStatusAnswer, REQUEST_LIMIT_MS, signal)).endpoints;
  } catch (error) {
    if (!signal.aborted) logger.warn("Status", "/api/config/endpoint-status unread", { error: errorText(error) });
    return null;
  }
}

export function useStatusRefresh(inputs: StatusRefreshInputs) {
  const ref = useRef(inputs);
  ref.current = inputs;
  const [env, setEnv] = useState<EnvMap>({});
  const envRef = useRef<EnvMap>({});
  const storeEnv = (next: EnvMap) => {
    envRef.current = next;
    setEnv(next);
  };
  const [endpointSummary, setEndpointSummary] = useState<EndpointSummaryItem[]>([]);
  // set when no source of the endpoints could be read, so the view does not call them none
  const [endpointsFailure, setEndpointsFailure] = useState<{ error: unknown } | null>(null);
  const [endpointHealth, setEndpointHealth] = useState<Record<string, EndpointHealth>>({});
  const [imHealth, setImHealth] = useState<Record<string, ImChannelHealth>>({});
  const [skillSummary, setSkillSummary] = useState<SkillSummary | null>(null);
  // set when the skills could not be read, so the panel does not count them
  const [skillsFailure, setSkillsFailure] = useState<{ error: unknown } | null>(null);
  const [detectedProcesses, setDetectedProcesses] = useState<ZelmorvinProcess[]>([]);
  const [autostart, setAutostart] = useState<ToggleState>(UNKNOWN);
  const [autoUpdateState, setAutoUpdateState] = useState<ToggleState>(UNKNOWN);
  // A read of a switch asked before the user changed it answers what was held before: dropped.
  const toggleReads = useRef<Record<Toggle, AnswerOrder>>({ autostart: new AnswerOrder(), autoUpdate: new AnswerOrder() });

  // Refreshes may overlap (a Refresh, an event, a start): once a newer one has shown something, an
  // older one's answers are dropped. One still out when the server or workspace changes is aborted
  // and runs again at the new place, so the panel never shows what the place left answered.
  const reads = useRef(new AnswerOrder());
  // The shell's end aborts the refresh still out: nothing it answers lands after that.
  useEffect(() => () => reads.current.dropAll(), []);
  const rerun = useRef(false);
  // the place whose server the panel's refreshed data came from (it may run ahead of the page's
  // place: a workspace's port is known to the requests before the page shows the workspace)
  const shownFrom = useRef<string | null>(null);
  const place = workspacePlace(inputs);
  // what a view or a check sets after its answer came in is kept only at the place it asked
  const guard = usePlaceGuard(place);
  usePlaceSwitch(place, (left) => {
    // What was read at the place left is not this place's: not shown, nor kept as a fallback.
    // The workspace learnt at start is no other place: what its server answered before stays.
    const moved = !stillAt(shownFrom.current ?? left, place);
    // shown as this place's from now on: another workspace of the same server is another place
    if (!moved && shownFrom.current !== null) shownFrom.current = place;
    if (moved) {
      shownFrom.current = null;
      storeEnv({});
      setEndpointSummary([]);
      setEndpointsFailure(null);
      setEndpointHealth({});
      setImHealth({});
      setSkillSummary(null);
      setSkillsFailure(null);
    }
    // At another workspace of this machine the service is read again at once: the backend that
    // answered may not listen on its port, or may be another workspace's.
    const readAgain = moved && IS_DESKTOP && inputs.dataMode === "local";
    if (!readAgain && !reads.current.busy) return;
    reads.current.dropAll();
    rerun.current = true;
  });

  const refreshStatus = useCallback(async (force = false) => {
    const ticket = reads.current.begin();
    try {
      await refreshOnce(force, ticket);
    } finally {
      ticket.end();
    }
    // refreshOnce reads only refs and state setters, the same in every render
  }, []);
  useEffect(() => {
    if (!rerun.current) return;
    rerun.current = false;
    void refreshStatus(true);
  }, [place, refreshStatus]);

  /** The counts of a skills read, or its failure beside the counts it had (which it no longer shows). */
  function showSkills(read: SkillSummary | { error: unknown }) {
    if ("error" in read) {
      setSkillsFailure({ error: read.error });
      return;
    }
    setSkillSummary(read);
    setSkillsFailure(null);
  }

  /**
   * One refresh: its requests end with the ticket's signal; `shown()` says whether its answers
   * may still be shown (checked after every wait), and notes the place they came from.
   */
  async function refreshOnce(force: boolean, ticket: ReadTicket) {
    const { signal } = ticket;
    const current = ref.current;
    const remote = current.dataMode === "remote";
    if (!force && !current.platformInfo && !current.serviceRunning && !remote) return;
    const workspaceId = current.currentWorkspaceId;
    const base = !remote && IS_DESKTOP ? localBackendUrl() : current.httpApiBase;
    const asked = workspacePlace({ httpApiBase: base, currentWorkspaceId: workspaceId });
    const shown = () => {
      if (!ticket.land()) return false;
      shownFrom.current = asked;
      return true;
    };
    const desktopCall = <S extends z.ZodType>(cmd: string, args: Record<string, unknown>, schema: S) =>
      IS_DESKTOP ? invokeDecoded(cmd, args, schema) : Promise.reject(new Error("desktop only"));
    if (!(await readToggles(shown))) return;

    let answering = false;
    if (force || current.serviceRunning || remote) {
      const health = await healthProbe(base, signal);
      if (!shown()) return;
      if (health === "down") {
        current.setBackendVersion(null);
        if (!remote) current.setServiceRunning(false);
      } else if (health) {
        answering = true;
        current.setBackendVersion(health.version);
        current.setServiceRunning(true);
      }
    }
    // Another workspace's backend that still answers on this port after a switch serves none of
    // this workspace's data: the workspace's own files tell its state, and the backend runs on.
    // (The story is looked at again at every refresh: other workspaces' backends may have stopped.)
    let answeringElsewhere = false;
    if (IS_DESKTOP && !remote && workspaceId) {
      const story = await current.portStoryAt(asked);
      if (!shown()) return;
      answeringElsewhere = answering && story.servedBy !== null;
      if (answeringElsewhere) answering = false;
    }

    if (answering) {
      let envNow: EnvMap = {};
      try {
        envNow = await fetchEnv(base, signal);
      } catch {
        // keep the previous values
      }
      if (!shown()) return;
      const merged = { ...envRef.current, ...envNow };
      storeEnv(merged);

      // The first source that answers decides, even with no endpoint at all (the last one was
      // deleted); only when none answers does the panel keep its list and say it is unread.
      let items: EndpointSummaryItem[] = [];
      let answered = false;
      let unread: { error: unknown } | null = null;
      try {
        const config = await getJson(`${base}/api/config/endpoints`, REQUEST_LIMIT_MS, signal);
        items = endpointsFromConfig(config.endpoints, await readKeyStatus(base, signal), merged);
        answered = true;
      } catch (error) {
        // the model listing below stands in
        unread = { error };
      }
      if (items.length === 0) {
        try {
          const models = endpointsFromModels((await getJson(`${base}/api/models`, REQUEST_LIMIT_MS, signal)).models);
          items = models.items;
          if (shown()) setEndpointHealth((previous) => ({ ...models.health, ...previous }));
          answered = true;
        } catch (error) {
          // the workspace file below stands in
          unread ??= { error };
        }
      }
      // this machine's workspace file is the local backend's, never a remote one's
      if (items.length === 0 && !remote && workspaceId) {
        try {
          items = endpointsFromFile(await readWorkspaceFile(workspaceId, "data/llm_endpoints.json"), merged);
          answered = true;
        } catch (error) {
          unread ??= { error };
        }
      }
      if (!shown()) return;
      if (answered) setEndpointSummary(items);
      setEndpointsFailure(answered ? null : unread);

      let skills: SkillSummary | { error: unknown };
      try {
        skills = countSkills((await getDecoded(`${base}/api/skills`, skillRecordsShape, REQUEST_LIMIT_MS, signal)).skills);
      } catch (error) {
        skills = !remote && workspaceId ? await bridgeSkillSummary(current.venvDir, workspaceId).catch(() => ({ error })) : { error };
      }
      if (!shown()) return;
      showSkills(skills);

      if (!remote && workspaceId) {
        try {
          const status = await desktopCall("zelmorvin_service_status", { workspaceId }, serviceStatusShape.partial().nullable());
          if (!shown()) return;
          current.setServiceStatus((previous) => ({
            running: previous?.running ?? answering,
            pid: status?.pid ?? previous?.pid ?? null,
            pidFile: status?.pidFile ?? previous?.pidFile ?? "",
          }));
        } catch {
          // keep what we have
        }
      }

      try {
        const channels = imHealthFromChannels((await getJson(`${base}/api/im/channels`, 5000, signal)).channels);
        if (shown() && Object.keys(channels).length > 0) setImHealth(channels);
      } catch {
        // keep the previous channel states
      }
      return;
    }

    // a remote backend that does not answer keeps what it showed: this machine's files are not its own
    if (remote) {
      setDetectedProcesses([]);
      return;
    }
    if (!workspaceId) {
      setSkillSummary(null);
      setSkillsFailure(null);
      return;
    }
    try {
      // the same strict read as the editors': a .env that cannot be read keeps the previous values
      const envNow = await readWorkspaceEnv(workspaceId).then(withEnvDefaults, () => envRef.current);
      if (!shown()) return;
      storeEnv(envNow);
      const endpoints = endpointsFromFile(await readWorkspaceFile(workspaceId, "data/llm_endpoints.json"), envNow);
      if (!shown()) return;
      setEndpointSummary(endpoints);
      setEndpointsFailure(null);
    } catch (error) {
      if (shown()) setEndpointsFailure({ error });
      return;
    }
    const skills = await bridgeSkillSummary(current.venvDir, workspaceId).catch((error: unknown) => ({ error }));
    if (!shown()) return;
    showSkills(skills);
    try {
      const status = await desktopCall("zelmorvin_service_status", { workspaceId }, serviceStatusShape.nullable());
      if (!shown()) return;
      if (status) current.setServiceStatus(answeringElsewhere ? { ...status, running: true } : status);
    } catch {
      // keep what we have
    }
    const processes = await desktopCall("zelmorvin_list_processes", {}, processesShape).catch(() => []);
    if (shown()) setDetectedProcesses(processes);
  }

  /**
   * The check the App runs after a start or a connection; never rejects: any failure keeps the old
   * health, and an answer that comes once the page is at another place is dropped.
   */
  const checkEndpointHealth = useCallback(async (base: string) => {
    const { here } = guard;
    try {
      const answer = await sendWriteDecoded(`${base}/api/health/check`, anyObject, { body: {}, signal: timeLimit(60_000) });
      const health = healthFromResults(answer.results);
      if (here()) setEndpointHealth(health);
      else logger.warn("App", "endpoint check answered after a switch: dropped");
    } catch (error) {
      // the rows keep their last health; the next check (or Check all, which shows its failure) fills it in
      logger.warn("App", "endpoint check failed", { error: errorText(error) });
    }
  }, [guard]);

  /** Reads both switches; resolves false when `shown` says the answer is not to be shown at all. */
  async function readToggles(shown: () => boolean = () => true): Promise<boolean> {
    const orders = toggleReads.current;
    const tickets = { autostart: orders.autostart.begin(), autoUpdate: orders.autoUpdate.begin() };
    try {
      const read = await readDesktopToggles();
      if (!shown()) return false;
      if (tickets.autostart.land()) setAutostart(read.autostart);
      if (tickets.autoUpdate.land()) setAutoUpdateState(read.autoUpdate);
      return true;
    } finally {
      tickets.autostart.end();
      tickets.autoUpdate.end();
    }
  }
  // the same function in every render: it reads only refs and state setters
  const readTogglesNow = useCallback(async () => void (await readToggles()), []);

  /** The user's change of a switch, which the program now holds. */
  const setToggle = useCallback((toggle: Toggle, value: boolean) => {
    toggleReads.current[toggle].changed();
    (toggle === "autostart" ? setAutostart : setAutoUpdateState)({ value, failure: null });
  }, []);
  const setAutostartEnabled = useCallback((value: boolean) => setToggle("autostart", value), [setToggle]);
  const setAutoUpdateEnabled = useCallback((value: boolean) => setToggle("autoUpdate", value), [setToggle]);

  // the view's own checks set the health they asked for only at their place
  const setHealthHere = useMemo(() => guard.bind(setEndpointHealth), [guard]);
  const setImHealthHere = useMemo(() => guard.bind(setImHealth), [guard]);

  const panel: StatusPanelData = useMemo(
    () => ({
      env,
      endpointSummary,
      endpointsFailure,
      endpointHealth,
      setEndpointHealth: setHealthHere,
      imHealth,
      setImHealth: setImHealthHere,
      skillSummary,
      skillsFailure,
      detectedProcesses,
      setDetectedProcesses,
      autostartEnabled: autostart.value,
      autostartFailure: autostart.failure,
      setAutostartEnabled,
      autoUpdateEnabled: autoUpdateState.value,
      autoUpdateFailure: autoUpdateState.failure,
      setAutoUpdateEnabled,
      readToggles: readTogglesNow,
    }),
    [
      env,
      endpointSummary,
      endpointsFailure,
      endpointHealth,
      setHealthHere,
      imHealth,
      setImHealthHere,
      skillSummary,
      skillsFailure,
      detectedProcesses,
      autostart,
      setAutostartEnabled,
      autoUpdateState,
      setAutoUpdateEnabled,
      readTogglesNow,
    ],
  );

  return { refreshStatus, checkEndpointHealth, endpointCount: endpointSummary.length, autoUpdate: autoUpdateState.value, panel };
}
