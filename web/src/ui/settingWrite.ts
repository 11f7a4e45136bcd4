// A setting the user switches shows its new state at once and is written; a write that fails puts
// the old state back and says so, so a change never looks saved when it was not. The put-back
// happens only while the page is still at the place the write went to: elsewhere the failure is
// reported and nothing of it is kept.
import { i18n } from "../i18n";
import { toastError } from "../platform";
import { actionErrorText } from "./actionError";

/** Reports a change that was not saved, with why. */
export function reportNotSaved(error: unknown): void {
  toastError(i18n.t("load.notSaved", { detail: actionErrorText(error) }));
}

/**
 * Shows `next`, writes it; on failure reports why and, while `here()` (the page is still where it
 * was written), shows `previous` again. Without `here`, `show` itself must act only at its place
 * (the setters the shell hands its views do). Once written it is shown again: a read that
 * answered meanwhile (asked before the write went through) showed what was held before.
 * Resolves whether it was written.
 */
export async function writeShown<T>(
  show: (value: T) => void,
  next: T,
  previous: T,
  write: () => Promise<unknown>,
  here: () => boolean = () => true,
): Promise<boolean> {
  show(next);
  try {
    await write();
    if (here()) show(next);
    return true;
  } catch (error) {
    if (here()) show(previous);
    reportNotSaved(error);
    return false;
  }
}

/** A setting shown at once and written. */
export interface ShownSetting {
  /** Shows its new value, or its value before. */
  show: (which: "next" | "previous") => void;
  /** Writes its new value. */
  write: () => Promise<unknown>;
}

/** A setting switched together with another one as one change (the MCP switch's `MCP_ENABLED` with the view "mcp"). */
export interface PairedSetting extends ShownSetting {
  /** Whether the setting was read (reading it when it can be); nothing is written over one that was not. */
  read: () => Promise<boolean>;
}

/**
 * Two settings switched as one: both shown and written, or neither. When the second write fails
 * the first is written back (`undo`); either failure puts both back while `here()`, and says so.
 * Resolves whether both were written.
 */
export async function writeBothShown(
  first: ShownSetting & { undo: () => Promise<unknown> },
  second: ShownSetting,
  here: () => boolean,
): Promise<boolean> {
  const showBoth = (which: "next" | "previous") => {
    first.show(which);
    second.show(which);
  };
  showBoth("next");
  try {
    await first.write();
  } catch (error) {
    if (here()) showBoth("previous");
    reportNotSaved(error);
    return false;
  }
  try {
    await second.write();
    if (here()) showBoth("next");
    return true;
  } catch (error) {
    try {
      await first.undo();
    } catch {
      // the first stays as written: it shows what its place holds
      if (here()) second.show("previous");
      toastError(i18n.t("load.partlySaved", { detail: actionErrorText(error) }));
      return false;
    }
    if (here()) showBoth("previous");
    reportNotSaved(error);
    return false;
  }
}

/** Reports a change refused because the setting it would replace could not be read. */
export function reportUnread(): void {
  toastError(i18n.t("load.unreadNotChanged"));
}

/** Reports a change not made because the page went to another server or workspace before it was written. */
export function reportMovedOn(): void {
  toastError(i18n.t("load.movedOn"));
}
