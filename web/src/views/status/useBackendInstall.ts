// Whether this data root has a backend to start, and the installation of one from the status
// view: the setup run's install task, with pip's progress as it comes.
import { useCallback, useEffect, useState } from "react";
import { errorText, invoke, IS_DESKTOP, listen } from "../../platform";
import { backendInstalled, checkBackend, installBackend, type InstallPhase } from "../../onboarding/backendInstall";
import { applyPipEvent, type PipProgress } from "../../onboarding/pipProgress";

export interface BackendInstall {
  /** null until known (and outside the desktop, where the page installs nothing). */
  installed: boolean | null;
  phase: InstallPhase | null;
  pip: PipProgress | null;
  /** The last installation's failure text. */
  error: string | null;
  install: () => Promise<boolean>;
}

/** `check`: look again whenever it changes to true (the view shown with the service stopped). */
export function useBackendInstall(venvDir: string, check: boolean): BackendInstall {
  const [installed, setInstalled] = useState<boolean | null>(null);
  const [phase, setPhase] = useState<InstallPhase | null>(null);
  const [pip, setPip] = useState<PipProgress | null>(null);
  const [error, setError] = useState<string | null>(null);

  const recheck = useCallback(async () => {
    const available = await checkBackend(invoke, venvDir);
    const now = backendInstalled(available);
    setInstalled(now);
    return now;
  }, [venvDir]);

  useEffect(() => {
    if (IS_DESKTOP && check && venvDir) void recheck().catch(() => setInstalled(null));
  }, [check, venvDir, recheck]);

  const install = useCallback(async () => {
    setError(null);
    setPip(null);
    // registered before pip starts, so its first events are not lost
    const unlisten = await listen("pip_install_event", (event) =>
      setPip((previous) => applyPipEvent(previous, event.payload)),
    ).catch(() => () => undefined);
    try {
      const outcome = await installBackend(invoke, venvDir, setPhase);
      if (outcome === "no-python") setError("未找到 Python 3.11+");
      return (await recheck()) && outcome === "installed";
    } catch (failure) {
      setError(errorText(failure));
      return false;
    } finally {
      unlisten();
      setPhase(null);
    }
  }, [venvDir, recheck]);

  return { installed, phase, pip, error, install };
}
