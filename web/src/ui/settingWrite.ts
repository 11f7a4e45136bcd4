// A setting the user switches shows its new state at once and is written; a write that fails puts
// the old state back and says so, so a change never looks saved when it was not.
import { i18n } from "../i18n";
import { toastError } from "../platform";
import { actionErrorText } from "./actionError";

/** Shows `next`, writes it; on failure shows `previous` again and reports why. Resolves whether it was written. */
export async function writeShown<T>(show: (value: T) => void, next: T, previous: T, write: () => Promise<unknown>): Promise<boolean> {
  show(next);
  try {
    await write();
    return true;
  } catch (error) {
    show(previous);
    toastError(i18n.t("load.notSaved", { detail: actionErrorText(error) }));
    return false;
  }
}

/** Reports a change refused because the setting it would replace could not be read. */
export function reportUnread(): void {
  toastError(i18n.t("load.unreadNotChanged"));
}
