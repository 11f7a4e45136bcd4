// One step of a messaging platform's scan onboarding: the backend's HTTP endpoint
// when a backend address is known, else the bridge command in the desktop shell,
// else the endpoint on the page's own origin. Only the chosen way is tried.
import { z } from "zod";
import { decodeAnswer, invokeDecoded, parseJsonText } from "../../api/decode";
import { sendStep } from "../../api/backendWrite";
import { anyObject } from "../../api/shapes";
import { IS_DESKTOP, REQUEST_LIMIT_MS, timeLimit } from "../../platform";
import { actionErrorText } from "../../ui/actionError";

export type OnboardAnswer = Record<string, unknown>;

export interface OnboardTarget {
  venvDir: string;
  apiBaseUrl?: string;
  /** WeChat uses the bridge only with a virtual-environment folder. */
  commandNeedsVenv?: boolean;
}

export interface OnboardStep {
  path: string;
  body: Record<string, unknown>;
  command: string;
  args: Record<string, unknown>;
}

/** A step's answer must be an object; its fields differ by platform and are read with `textField`. */
function postStep(url: string, body: Record<string, unknown>, signal?: AbortSignal): Promise<OnboardAnswer> {
  return sendStep(url, anyObject, { body, signal: timeLimit(REQUEST_LIMIT_MS, signal) });
}

/** The step `name` of `platform`: its backend path and its bridge command share one name. */
export function platformStep(
  platform: "feishu" | "qqbot" | "wecom" | "wechat",
  name: "start" | "poll" | "poll-and-create",
  body: Record<string, unknown> = {},
  args: Record<string, unknown> = {},
): OnboardStep {
  return {
    path: `/api/${platform}/onboard/${name}`,
    body,
    command: `zelmorvin_${platform}_onboard_${name.replace(/-/g, "_")}`,
    args,
  };
}

/** Reads a start answer's session key and QR value; null unless both are there. */
export function startFields(keyField: string, qrField: string) {
  return (answer: OnboardAnswer): { key: string; qr: string } | null => {
    const key = textField(answer, keyField);
    const qr = textField(answer, qrField);
    return key && qr ? { key, qr } : null;
  };
}

/** Runs `step`; `signal` (a dialog closed) aborts the HTTP request, a bridge run goes on to its end. */
export async function onboardCall(target: OnboardTarget, step: OnboardStep, signal?: AbortSignal): Promise<OnboardAnswer> {
  const bridge = !target.apiBaseUrl && IS_DESKTOP && (!target.commandNeedsVenv || target.venvDir);
  if (bridge) {
    const text = await invokeDecoded(step.command, { venvDir: target.venvDir, ...step.args }, z.string());
    return decodeAnswer(step.command, anyObject, parseJsonText(step.command, text));
  }
  return postStep(`${target.apiBaseUrl || window.location.origin}${step.path}`, step.body, signal);
}

/** Text form of a failure: an Error reads "Error: <message>", a command rejection is its text. */
/** A failed step in the user's words: a command's own text, or a failure as actionErrorText says it. */
export function failureText(error: unknown): string {
  return typeof error === "string" ? error : actionErrorText(error);
}

/** A field as text when it is a non-empty text or a number (platforms send numeric app ids). */
export function textField(answer: OnboardAnswer, key: string): string {
  const value = answer[key];
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return typeof value === "string" ? value : "";
}
