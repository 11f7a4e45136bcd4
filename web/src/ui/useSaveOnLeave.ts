// An editor that holds typed input settles it when it goes (a switch of server or workspace, another
// view) or when the user opens another item of its own list: it is saved to the place it was read
// from, as its own Save would have, or, where the editor only makes something new or asks before it
// saves, the user is told it was not saved. A save that fails is told page-wide, so an edit is never
// dropped without a word. A save on leaving goes with the credentials of the place the editor was
// at, whatever the page switched to since (leaving a server forgets its token for all else).
import { useEffect, useRef } from "react";
import { i18n } from "../i18n";
import { currentCredentials, errorText, logger, sendWith, toastError, type ServerCredentials } from "../platform";
import { toastRequestFailure } from "./actionError";
import { useOnLeave } from "./useOnLeave";

/** An edit not yet saved. */
export interface UnsavedEdit {
  /** The text of what the save sends: a save of the same text already under way is not sent again. */
  text: string;
  /** Saves it where it was read from; without it the user is told the edit was not saved. */
  save?: () => Promise<unknown>;
  /** What the user is told when it was not saved (the reason follows). */
  notSaved: string;
}

export interface LeaveSave {
  /** Whether the editor has gone: a save it started before then tells its own failure page-wide. */
  gone: () => boolean;
  /** Runs `save` of `text`, known as under way so that leaving meanwhile does not send it again. */
  track: <T>(text: string, save: () => Promise<T>) => Promise<T>;
  /** Tells that an edit could not be saved, and why. */
  tellNotSaved: (notSaved: string, error: unknown) => void;
  /** Settles the edits not yet saved now, as leaving would: before the editor shows another item of its list. */
  settle: () => void;
}

/** Settles what `unsaved` gives when the editor goes; `beforeSave` runs first (to stop a pending autosave). */
export function useSaveOnLeave(tag: string, unsaved: () => UnsavedEdit[], beforeSave?: () => void): LeaveSave {
  const gone = useRef(false);
  const sending = useRef(new Set<string>());
  const latest = useRef(unsaved);
  latest.current = unsaved;
  // the credentials of the server the editor is at, by origin: the page forgets them when it
  // leaves that server, before the editor goes (and meanwhile it may show another server's)
  const credentials = useRef(new Map<string, ServerCredentials>());
  useEffect(() => {
    const now = currentCredentials();
    if (now) credentials.current.set(now.origin, now);
  });
  const tellNotSaved = (notSaved: string, error: unknown) => {
    logger.error(tag, `not saved: ${errorText(error)}`);
    toastRequestFailure(notSaved, error);
  };
  const settle = () => {
    for (const edit of latest.current()) {
      if (sending.current.has(edit.text)) continue;
      const { save } = edit;
      if (save) sendWith([...credentials.current.values()], save).catch((error: unknown) => tellNotSaved(edit.notSaved, error));
      else toastError(edit.notSaved, { description: i18n.t("load.leftBeforeSave") });
    }
  };
  useOnLeave(() => {
    gone.current = true;
    beforeSave?.();
    settle();
  });
  return {
    gone: () => gone.current,
    track: async (text, save) => {
      sending.current.add(text);
      try {
        return await save();
      } finally {
        sending.current.delete(text);
      }
    },
    tellNotSaved,
    settle,
  };
}
