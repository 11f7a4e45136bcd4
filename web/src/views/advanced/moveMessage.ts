// The one message a finished move of the data root gives: where the data is now, what was moved,
// what stayed, and, when the new place cannot be read, why and what to do.
import type { TFunction } from "i18next";
import { sameRoot } from "../../platform/dataRoot";

export interface MoveOutcome {
  /** Where the program keeps its data now, as it resolves it. */
  currentRoot: string;
  /** The folder recorded as the data root; none when the default root was chosen. */
  customRoot: string | null;
  /** The items the move copied to the new place. */
  moved: string[];
  /** What stayed where it was, and why. */
  kept: { path: string; reason: string }[];
  /** What registering the command line again at the new root did. */
  registration?: string;
  /** Why the page could not read the new place; none when it could. */
  unread?: string;
}

export interface MoveMessage {
  /** Whether the data can be used where it is now (only then is the service restarted). */
  readable: boolean;
  title: string;
  description: string;
}

export function moveMessage(outcome: MoveOutcome, t: TFunction): MoveMessage {
  const place = outcome.customRoot ?? outcome.currentRoot;
  // A recorded folder the program cannot reach is not in use: it works in another root meanwhile.
  const unseen = outcome.customRoot !== null && !sameRoot(outcome.customRoot, outcome.currentRoot);
  const readable = !outcome.unread && !unseen;
  const lines: string[] = [];
  if (unseen) lines.push(t("adv.migrateRootUnseen", { path: place, current: outcome.currentRoot }));
  if (outcome.unread) lines.push(t("adv.migrateUnreadReason", { reason: outcome.unread }));
  if (!readable) lines.push(t("adv.migrateUnreadHint"));
  if (outcome.moved.length) lines.push(t("adv.migrateMovedItems", { items: outcome.moved.join(", ") }));
  if (outcome.kept.length) {
    lines.push(t("adv.migrateKept", { items: outcome.kept.map((item) => `${item.path}: ${item.reason}`).join("\n") }));
  }
  if (outcome.registration?.trim()) lines.push(outcome.registration.trim());
  let title: string;
  if (!readable) title = t("adv.migrateUnread", { path: place });
  else if (outcome.customRoot === null) title = t("adv.migrateResetDone", { path: outcome.currentRoot });
  else title = t("adv.migrateSuccess", { path: place });
  return { readable, title, description: lines.join("\n") };
}
