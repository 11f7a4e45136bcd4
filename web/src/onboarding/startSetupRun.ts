// Starts the setup run with the page's platform functions and keeps its progress in
// the onboarding state; whatever happens, the flow moves on to its closing page.
import { probeHealth, sleep } from "../api/probe";
import { z } from "zod";
import { sendWriteDecoded } from "../api/backendWrite";
import { invoke, IS_DESKTOP, listen } from "../platform";
import { onboardingStore, recordPipEvent, setStep } from "./onboardingState";
import { retryTaskIds, runSetup, type RetryPlan, type SetupHooks, type SetupInputs } from "./setupRun";

type Translate = (key: string, options?: Record<string, unknown>) => string;

export type RunCallbacks = Pick<SetupHooks, "onWorkspaceChosen" | "onServiceUp" | "onAutostartEnabled">;

export async function startSetupRun(inputs: SetupInputs, t: Translate, callbacks: RunCallbacks): Promise<void> {
  onboardingStore.set({ step: "ob-progress" });
  if (!IS_DESKTOP) return;
  onboardingStore.set({ tasks: [], lines: [], displayLines: [] });
  try {
    await execute(inputs, t, callbacks);
  } finally {
    setStep("ob-done");
  }
}

/** Runs the failed rows of the last run again on the closing page, which shows them as they go. */
export async function retrySetupRun(inputs: SetupInputs, t: Translate, callbacks: RunCallbacks): Promise<void> {
  const { tasks, running } = onboardingStore.get();
  const ids = retryTaskIds(tasks);
  if (!IS_DESKTOP || running || ids.size === 0) return;
  await execute(inputs, t, callbacks, { tasks, ids });
}

async function execute(inputs: SetupInputs, t: Translate, callbacks: RunCallbacks, retry?: RetryPlan): Promise<void> {
  onboardingStore.set({ running: true, hadErrors: false, pip: null });
  // each event is checked by recordPipEvent
  const stopPip = listen("pip_install_event", z.unknown(), (event) => recordPipEvent(event.payload));
  let hadErrors = true;
  try {
    const outcome = await runSetup(
      inputs,
      {
        t,
        invoke,
        probe: probeHealth,
        // an unreadable answer (empty, HTML, cut off) fails the step like an error answer
        postForAnswer: (url, body) => sendWriteDecoded(url, z.unknown(), { body }),
        sleep,
        now: () => new Date(),
        setTasks: (tasks) => onboardingStore.set({ tasks }),
        addLine: (message) =>
          onboardingStore.set((state) => ({
            lines: [...state.lines, message],
            displayLines: [...state.displayLines, `[${new Date().toLocaleTimeString()}] ${message}`],
          })),
        ...callbacks,
      },
      retry,
    );
    hadErrors = outcome.hadErrors;
  } finally {
    void stopPip.then((unlisten) => unlisten()).catch(() => undefined);
    onboardingStore.set({ hadErrors, running: false });
  }
}
