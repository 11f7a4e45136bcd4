// What the onboarding keeps while the App shows it or not: the step, the typed
// agreement, the command-line options, the checks of the welcome step and the last run.
import { z } from "zod";
import { shownList, textField } from "../api/shapes";
import type { FlowStep } from "./flowSteps";
import { applyPipEvent, type PipProgress } from "./pipProgress";
import { DEFAULT_SYSTEM_OPTIONS, type SetupTask, type SystemOptions } from "./setupTasks";
import { createStore } from "./store";

export interface EnvironmentCheck {
  zelmorvinRoot: string;
  conflicts: string[];
  [key: string]: unknown;
}

/** The environment check's answer; other fields it carries are kept as they are. */
export const environmentCheckShape = z
  .object({ zelmorvinRoot: textField(), conflicts: shownList(z.string()) })
  .passthrough() satisfies z.ZodType<EnvironmentCheck>;

export interface DetectedService {
  version: string;
  pid: number | null;
}

export interface OnboardingState {
  step: FlowStep;
  agreementText: string;
  agreementMismatch: boolean;
  options: SystemOptions;
  envCheck: EnvironmentCheck | null;
  /** Why the last environment check failed, while it shows no result of the root it examines. */
  envCheckError: string | null;
  detectedService: DetectedService | null;
  /** The workspace this flow made (the welcome start's "default"), so the run says it was created. */
  createdWorkspace: string | null;
  tasks: SetupTask[];
  /** Every message of the run, and the same with the page's local time in front. */
  lines: string[];
  displayLines: string[];
  running: boolean;
  hadErrors: boolean;
  pip: PipProgress | null;
  /** The App's Ctrl+Shift+O count the flow last started over for. */
  restartsSeen: number;
}

export const onboardingStore = createStore<OnboardingState>(() => ({
  step: "ob-welcome",
  agreementText: "",
  agreementMismatch: false,
  options: { ...DEFAULT_SYSTEM_OPTIONS },
  envCheck: null,
  envCheckError: null,
  detectedService: null,
  createdWorkspace: null,
  tasks: [],
  lines: [],
  displayLines: [],
  running: false,
  hadErrors: false,
  pip: null,
  restartsSeen: 0,
}));

export function setStep(step: FlowStep): void {
  onboardingStore.set({ step });
}

export function recordPipEvent(event: unknown): void {
  onboardingStore.set((state) => ({ pip: applyPipEvent(state.pip, event) }));
}
