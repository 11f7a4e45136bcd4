// The scan flow shared by the platform dialogs: start, show the QR value, poll until an
// answer ends the flow or the poll limit runs out. Each poll starts a period after the
// previous one ended, never while it is still out: two polls of the same session racing
// each other could, for instance, create a bot twice. Closing or restarting aborts it.
import { useCallback, useEffect, useRef, useState } from "react";
import { reasonInAnswer, refusalWords } from "../../platform";
import { pollLoop } from "../../ui/pollLoop";
import { failureText, type OnboardAnswer } from "./onboardCall";

export type FlowPhase =
  | "idle"
  | "loading"
  | "scanning"
  | "scaned"
  | "creating"
  | "success"
  | "partial"
  | "expired"
  | "error";

/** What one poll answer means for the flow. */
export type PollVerdict =
  | { kind: "wait"; phase?: FlowPhase }
  | { kind: "success"; values: string[] }
  | { kind: "end"; phase: "error" | "expired"; text: string }
  | { kind: "followUp"; phase: FlowPhase; run: () => Promise<FollowUpResult> };

export type FollowUpResult =
  | { kind: "success"; values: string[] }
  | { kind: "partial"; values: string[] }
  | { kind: "error"; text: string };

export interface QrFlowSpec {
  start: () => Promise<OnboardAnswer>;
  /** The session key and the QR value of a start answer; null when it lacks them. */
  readStart: (answer: OnboardAnswer) => { key: string; qr: string } | null;
  poll: (key: string, signal: AbortSignal) => Promise<OnboardAnswer>;
  readPoll: (answer: OnboardAnswer, key: string) => PollVerdict;
  periodMs: number;
  maxPolls: number;
  initFailedText: string;
  timeoutText: string;
  onSuccess: (values: string[], partial: boolean) => void;
}

export interface QrFlowState {
  phase: FlowPhase;
  qr: string;
  error: string;
}

const INITIAL: QrFlowState = { phase: "idle", qr: "", error: "" };

export function useQrFlow(spec: QrFlowSpec): QrFlowState & { restart: () => void } {
  const [state, setState] = useState<QrFlowState>(INITIAL);
  const specRef = useRef(spec);
  specRef.current = spec;
  // Each start gets a new generation; answers of an older one (or after closing) are dropped.
  const generation = useRef(0);
  const stopPolls = useRef<(() => void) | undefined>(undefined);

  const stopTimer = useCallback(() => {
    stopPolls.current?.();
    stopPolls.current = undefined;
  }, []);

  const restart = useCallback(() => {
    stopTimer();
    const flow = ++generation.current;
    const live = () => generation.current === flow;
    let ended = false;
    const active = () => live() && !ended;
    const end = (next: Partial<QrFlowState>) => {
      ended = true;
      stopTimer();
      setState((current) => ({ ...current, ...next }));
    };

    const runFollowUp = (verdict: Extract<PollVerdict, { kind: "followUp" }>) => {
      end({ phase: verdict.phase });
      void verdict.run().then((result) => {
        if (!live()) return;
        if (result.kind === "error") {
          setState((current) => ({ ...current, phase: "error", error: result.text }));
          return;
        }
        setState((current) => ({ ...current, phase: result.kind }));
        specRef.current.onSuccess(result.values, result.kind === "partial");
      });
    };

    const onPollAnswer = (answer: OnboardAnswer, key: string) => {
      if (!active()) return;
      const verdict = specRef.current.readPoll(answer, key);
      switch (verdict.kind) {
        case "wait":
          if (verdict.phase) setState((current) => ({ ...current, phase: verdict.phase! }));
          return;
        case "success":
          end({ phase: "success" });
          specRef.current.onSuccess(verdict.values, false);
          return;
        case "end":
          end({ phase: verdict.phase, error: verdict.text });
          return;
        case "followUp":
          runFollowUp(verdict);
      }
    };

    const startPolling = (key: string) => {
      const { periodMs, maxPolls } = specRef.current;
      let polls = 0;
      stopPolls.current = pollLoop(
        async (signal) => {
          if (!active()) return "done";
          if (++polls > maxPolls) {
            end({ phase: "error", error: specRef.current.timeoutText });
            return "done";
          }
          try {
            onPollAnswer(await specRef.current.poll(key, signal), key);
          } catch {
            // a failed poll is retried by the next one
          }
          return active() ? undefined : "done";
        },
        periodMs,
        { immediate: false },
      );
    };

    setState({ phase: "loading", qr: "", error: "" });
    specRef.current.start().then(
      (answer) => {
        if (!live()) return;
        const started = specRef.current.readStart(answer);
        if (!started) {
          // why, in the service's words: those of a refusal (a wrapped outcome's included), else any it gave
          setState({ phase: "error", qr: "", error: refusalWords(answer) || reasonInAnswer(answer) || specRef.current.initFailedText });
          return;
        }
        setState({ phase: "scanning", qr: started.qr, error: "" });
        startPolling(started.key);
      },
      (error: unknown) => {
        if (live()) setState({ phase: "error", qr: "", error: failureText(error) });
      },
    );
  }, [stopTimer]);

  useEffect(() => {
    restart();
    return () => {
      generation.current += 1;
      stopTimer();
    };
  }, [restart, stopTimer]);

  return { ...state, restart };
}
