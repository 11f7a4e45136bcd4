// The welcome step's calls: the probe for a service already running, the environment
// check, the start (default workspace and an early backend start) and the connect.
import { probeHealth, sleep } from "../api/probe";
import { askHealth, errorText, invoke, IS_DESKTOP, localBackendUrl, logger } from "../platform";
import { invokeDecoded } from "../api/decode";
import { AnswerOrder } from "../ui/answerOrder";
import { environmentCheckShape, onboardingStore } from "./onboardingState";
import { commandErrorText } from "../ui/actionError";
import { backendInstalled, checkBackend } from "./backendInstall";
import { ensureDefaultWorkspace } from "./workspaceSetup";

const RUNNING_PROBE_MS = 2000;
const EARLY_PROBE_MS = 3000;
const EARLY_ATTEMPTS = 15;
const EARLY_STEP_MS = 2000;

/** A 2xx health answer records the service, a failed request (or no health answer) clears it, another status leaves it. */
export async function probeRunningService(): Promise<void> {
  const reply = await askHealth(localBackendUrl(), RUNNING_PROBE_MS);
  if (reply.kind === "status") return;
  const body = reply.kind === "health" ? reply.health : null;
  onboardingStore.set({ detectedService: body && { version: body.version || "unknown", pid: body.pid ?? null } });
}

// checks may overlap (the one at the start, one after the data root changed): the newest answer shows
const envChecks = new AnswerOrder();

/**
 * Checks the environment of the data root the program holds. A failure keeps the last result,
 * unless the root changed since: then it is another root's, and the failure shows instead.
 */
export async function runEnvironmentCheck({ rootChanged = false } = {}): Promise<void> {
  if (!IS_DESKTOP) return;
  if (rootChanged) {
    envChecks.changed();
    onboardingStore.set({ envCheck: null, envCheckError: null });
  }
  const ticket = envChecks.begin();
  try {
    const check = await invokeDecoded("check_environment", {}, environmentCheckShape);
    if (ticket.land()) onboardingStore.set({ envCheck: check, envCheckError: null });
  } catch (error) {
    logger.warn("App", "check_environment failed", { error: errorText(error) });
    if (ticket.land()) onboardingStore.set({ envCheckError: commandErrorText(error) });
  } finally {
    ticket.end();
  }
}

export interface AppWorkspace {
  /** The App reads the workspaces again and takes this one as current. */
  adoptWorkspace: (id: string) => Promise<void>;
}

/**
 * The workspace current in the data root the program holds, else the first listed one, else a new
 * "default"; null when that failed. The program's own list says which is current: the page's may
 * still be that of a root it read before (a root read late, just now).
 */
export async function chooseWorkspace(app: AppWorkspace, defaultName: string): Promise<string | null> {
  try {
    const choice = await ensureDefaultWorkspace(invoke, defaultName);
    if (choice.created) onboardingStore.set({ createdWorkspace: choice.id });
    await app.adoptWorkspace(choice.id);
    return choice.id;
  } catch (error) {
    logger.warn("App", "ob: create default workspace failed", { error: errorText(error) });
    return null;
  }
}

/** Starts the backend in the background when one is installed; `onUp` at its first 2xx health answer. */
export async function earlyBackendStart(venvDir: string, workspaceId: string, onUp: () => void): Promise<void> {
  try {
    if (!backendInstalled(await checkBackend(invoke, venvDir))) return;
    await invoke("zelmorvin_service_start", { venvDir, workspaceId });
    for (let attempt = 0; attempt < EARLY_ATTEMPTS; attempt++) {
      await sleep(EARLY_STEP_MS);
      if (await probeHealth(localBackendUrl(), EARLY_PROBE_MS)) {
        onUp();
        return;
      }
    }
  } catch (error) {
    logger.warn("App", "ob: early backend start failed, will retry in ob-progress", { error: errorText(error) });
  }
}
