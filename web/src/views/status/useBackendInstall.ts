// Whether this data root has a backend to start, and the installation of one from the status
// view: the setup run's install task, with pip's progress as it comes.
import { useCallback, useEffect } from "react";
import { z } from "zod";
import { errorText, invoke, IS_DESKTOP, listen } from "../../platform";
import { installBackend, type InstallPhase } from "../../onboarding/backendInstall";
import { installedBackend, recheckInstalledBackend } from "../../onboarding/installedBackend";
import { applyPipEvent, type PipProgress } from "../../onboarding/pipProgress";
import { createStore, useStore } from "../../onboarding/store";
import { i18n } from "../../i18n";

export interface BackendInstall {
  /** null until known (and outside the desktop, where the page installs nothing). */
  installed: boolean | null;
  phase: InstallPhase | null;
  pip: PipProgress | null;
  /** The last installation's failure text. */
  error: string | null;
  install: () => Promise<boolean>;
}

interface InstallRun {
  phase: InstallPhase | null;
  pip: PipProgress | null;
  error: string | null;
}

// The run outlives the view: leaving the status view and coming back finds it still running,
// and a second Install joins it instead of starting another pip in the same venv.
const run = createStore<InstallRun>(() => ({ phase: null, pip: null, error: null }));
let inFlight: Promise<"installed" | "no-python" | "failed"> | null = null;

function startInstall(venvDir: string): Promise<"installed" | "no-python" | "failed"> {
  if (inFlight) return inFlight;
  run.set({ error: null, pip: null });
  inFlight = (async () => {
    // registered before pip starts, so its first events are not lost
    // each event is checked by applyPipEvent
    const unlisten = await listen("pip_install_event", z.unknown(), (event) =>
      run.set((previous) => ({ pip: applyPipEvent(previous.pip, event.payload) })),
    ).catch(() => () => undefined);
    try {
      const outcome = await installBackend(invoke, venvDir, (phase) => run.set({ phase }));
      if (outcome === "no-python") run.set({ error: i18n.t("status.noPython") });
      return outcome;
    } catch (failure) {
      run.set({ error: errorText(failure) });
      return "failed" as const;
    } finally {
      unlisten();
      inFlight = null;
      run.set({ phase: null });
    }
  })();
  return inFlight;
}

/** `check`: look again whenever it changes to true (the view shown with the service stopped). */
export function useBackendInstall(venvDir: string, check: boolean): BackendInstall {
  const { installed } = useStore(installedBackend);
  const { phase, pip, error } = useStore(run);

  useEffect(() => {
    if (IS_DESKTOP && check && venvDir) void recheckInstalledBackend(venvDir);
  }, [check, venvDir]);

  const install = useCallback(async () => {
    const outcome = await startInstall(venvDir);
    const now = await recheckInstalledBackend(venvDir);
    return now === true && outcome === "installed";
  }, [venvDir]);

  return { installed, phase, pip, error, install };
}
