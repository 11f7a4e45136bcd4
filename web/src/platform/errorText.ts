import { i18n } from "../i18n";
import { passedTimeLimit } from "./timeLimit";

/**
 * The text of a thrown value: an Error's message, anything else as a string. The page's own time
 * limit carries only the engine's words ("signal timed out"), so it is said in the user's words.
 */
export function errorText(error: unknown): string {
  if (passedTimeLimit(error)) return i18n.t("load.timedOut");
  return error instanceof Error ? error.message : String(error);
}
