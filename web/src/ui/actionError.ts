// What a failed action tells the user: the service's own words for a refusal, and the user's
// words, in the user's language, for an answer that could not be read or did not come in time, or
// an error status without words of the service's (its detail is in the log).
import { i18n } from "../i18n";
import { errorText, HttpStatusError, reasonInBody, toastError } from "../platform";
import { failureKind } from "./ReadState";

const ACTION_WORDS: Partial<Record<ReturnType<typeof failureKind>, string>> = {
  answer: "load.actionAnswer",
  timeout: "load.actionTimeout",
};

/** The engine's own failure of a request that reached nothing ("Failed to fetch", "NetworkError …", "Load failed"). */
const unreached = (error: unknown) => error instanceof TypeError && /fetch|network|load failed/i.test(error.message);

export function actionErrorText(error: unknown, t: (key: string) => string = (key) => i18n.t(key)): string {
  if (unreached(error)) return t("load.failedNetwork");
  if (error instanceof HttpStatusError) return error.reason || t("load.failedServer");
  const words = ACTION_WORDS[failureKind(error)];
  return words ? t(words) : errorText(error);
}

/**
 * A failed backend request, as actionErrorText says it, and a service that could not be reached
 * in the user's words too (the transport's own text is for the log). Only for what a request
 * threw: any other error is not a transport's.
 */
export function requestErrorText(error: unknown, t: (key: string) => string = (key) => i18n.t(key)): string {
  return failureKind(error) === "network" ? t("load.failedNetwork") : actionErrorText(error, t);
}

/** What was not done and why, in one line: "what: why". */
export function requestFailureText(what: string, error: unknown, t: (key: string, options?: Record<string, unknown>) => string = (key, options) => i18n.t(key, options)): string {
  return t("load.notDone", { what, detail: requestErrorText(error, t) });
}

/** Tells that a backend request the user started failed: what failed, and why in the user's words. */
export function toastRequestFailure(what: string, error: unknown, t: (key: string) => string = (key) => i18n.t(key)): void {
  toastError(what, { description: requestErrorText(error, t) });
}

/**
 * A failed desktop command in words: the program's own words, or plain ones for an answer it could
 * not read (never the decoder's text) or a text that is no reason (a Python trace, raw JSON).
 */
export function commandErrorText(error: unknown, t: (key: string) => string = (key) => i18n.t(key)): string {
  if (failureKind(error) === "answer") return t("load.failedAnswer");
  return reasonInBody(errorText(error)) || t("load.failedServer");
}
