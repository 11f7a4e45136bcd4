// Whether this data root has a backend to start, as the shell last answered: one answer for the
// status view's Install card and the top bar's Start and Refresh, so each sees what another found.
import { invoke } from "../platform";
import { backendInstalled, checkBackend } from "./backendInstall";
import { createStore } from "./store";

/** null while unknown: not asked yet, or the last check failed. */
export const installedBackend = createStore<{ installed: boolean | null }>(() => ({ installed: null }));

/** Asks the shell again and shares the answer. */
export async function recheckInstalledBackend(venvDir: string): Promise<boolean | null> {
  let installed: boolean | null;
  try {
    installed = backendInstalled(await checkBackend(invoke, venvDir));
  } catch {
    installed = null;
  }
  installedBackend.set({ installed });
  return installed;
}
