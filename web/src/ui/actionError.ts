// What a failed action tells the user: the service's own words for a refusal, and the user's
// words, in the user's language, for an answer that could not be read (its detail is in the log).
import { i18n } from "../i18n";
import { errorText } from "../platform";
import { failureKind } from "./ReadState";

export function actionErrorText(error: unknown, t: (key: string) => string = (key) => i18n.t(key)): string {
  return failureKind(error) === "answer" ? t("load.actionAnswer") : errorText(error);
}
