// The onboarding's steps, the order of its dots and the moves between them.

export const FLOW_STEPS = ["ob-welcome", "ob-agreement", "ob-llm", "ob-im", "ob-cli", "ob-progress", "ob-done"] as const;
export type FlowStep = (typeof FLOW_STEPS)[number];

/** The steps drawn as dots; the progress and closing pages show the last one as current. */
export const DOT_STEPS: readonly FlowStep[] = ["ob-welcome", "ob-agreement", "ob-llm", "ob-im", "ob-cli"];

export function dotIndex(step: FlowStep): number {
  const index = DOT_STEPS.indexOf(step);
  return index >= 0 ? index : DOT_STEPS.length - 1;
}

/** Where the back button of a step leads; null where there is none. */
export const BACK_STEP: Partial<Record<FlowStep, FlowStep>> = {
  "ob-agreement": "ob-welcome",
  "ob-llm": "ob-agreement",
  "ob-im": "ob-llm",
  "ob-cli": "ob-im",
};

/** Where the forward button of a step leads (the agreement also needs the confirm text). */
export const FORWARD_STEP: Partial<Record<FlowStep, FlowStep>> = {
  "ob-welcome": "ob-agreement",
  "ob-agreement": "ob-llm",
  "ob-llm": "ob-im",
  "ob-im": "ob-cli",
  "ob-cli": "ob-progress",
};

/** The typed confirmation, trimmed, must equal the current language's text exactly. */
export function agreementAccepted(typed: string, confirmText: string): boolean {
  return typed.trim() === confirmText;
}
