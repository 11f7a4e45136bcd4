// Turns a model-listing failure into the message the user sees: by the status of the answer where
// there was one (a provider's words need not name it), else by what the failure says.
import { errorText, HttpStatusError, isTimeout, reasonInBody, Refused } from "../platform";
import { failureKind, serviceWordsOf } from "../ui/ReadState";

type Translate = (key: string, options?: Record<string, unknown>) => string;

const MAX_DETAIL = 120;
const includesAny = (text: string, parts: readonly string[]) => parts.some((part) => text.includes(part));

const STATUS_KEYS: Record<number, string> = {
  401: "llm.fetchErrorAuth",
  403: "llm.fetchErrorForbidden",
  404: "llm.fetchErrorNotFound",
  408: "llm.fetchErrorTimeout",
  504: "llm.fetchErrorTimeout",
};

/** The error status an answer failed with, or null where none came (a 2xx refusal, no answer). */
function statusOf(error: unknown): number | null {
  if (error instanceof HttpStatusError) return error.status;
  return error instanceof Refused ? error.status : null;
}

const unknownText = (detail: string, t: Translate) =>
  t("llm.fetchErrorUnknown", { detail: detail.length > MAX_DETAIL ? `${detail.slice(0, MAX_DETAIL)}…` : detail });

/** `error`: what the listing threw (or its text); an answer the page could not read is said in plain words, its detail is only logged. */
export function classifyModelListError(error: unknown, t: Translate, providerName?: string): string {
  if (failureKind(error) === "answer") return t("llm.fetchErrorAnswer");
  if (isTimeout(error)) return t("llm.fetchErrorTimeout");
  const status = statusOf(error);
  if (status !== null) return STATUS_KEYS[status] ? t(STATUS_KEYS[status]) : unknownText(serviceWordsOf(error) || t("load.failedServer"), t);
  // no status: a refusal in a 2xx answer, a relay's or the engine's failure, judged by its words
  const whole = error instanceof Refused ? error.words : errorText(error);
  const text = whole.toLowerCase();
  if (includesAny(text, ["failed to fetch", "networkerror", "network error", "error sending request", "fetch failed"])) {
    if (providerName && includesAny(text, ["localhost", "127.0.0.1", "0.0.0.0"])) {
      return t("llm.fetchErrorLocalNotRunning", { provider: providerName });
    }
    return t("llm.fetchErrorNetwork");
  }
  if (includesAny(text, ["401", "unauthorized", "invalid api key", "invalid_api_key", "authentication"]))
    return t("llm.fetchErrorAuth");
  if (includesAny(text, ["403", "forbidden", "permission"])) return t("llm.fetchErrorForbidden");
  if (includesAny(text, ["404", "not found"])) return t("llm.fetchErrorNotFound");
  return unknownText(reasonInBody(whole) || t("load.failedServer"), t);
}
