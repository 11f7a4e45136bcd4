// Turns a model-listing failure into the message the user sees.
import { errorText, isTimeout } from "../platform";
import { failureKind } from "../ui/ReadState";

type Translate = (key: string, options?: Record<string, unknown>) => string;

const MAX_DETAIL = 120;
const includesAny = (text: string, parts: readonly string[]) => parts.some((part) => text.includes(part));

/** `error`: what the listing threw (or its text); an answer the page could not read is said in plain words, its detail is only logged. */
export function classifyModelListError(error: unknown, t: Translate, providerName?: string): string {
  if (failureKind(error) === "answer") return t("llm.fetchErrorAnswer");
  if (isTimeout(error)) return t("llm.fetchErrorTimeout");
  const whole = errorText(error);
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
  const detail = whole.length > MAX_DETAIL ? `${whole.slice(0, MAX_DETAIL)}…` : whole;
  return t("llm.fetchErrorUnknown", { detail });
}
