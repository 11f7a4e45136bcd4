// An editor that holds typed input saves it when it goes (a switch of server or workspace, another
// view), to the place it was read from, as its own Save would have; the editor being gone, a save
// that fails is told page-wide, so an edit is never dropped without a word.
import { useRef } from "react";
import { errorText, logger } from "../platform";
import { toastRequestFailure } from "./actionError";
import { useOnLeave } from "./useOnLeave";

/** An edit not yet saved. */
export interface UnsavedEdit {
  /** The text of what the save sends: a save of the same text already under way is not sent again. */
  text: string;
  /** Saves it where it was read from. */
  save: () => Promise<unknown>;
  /** What the user is told when it could not be saved (the reason follows). */
  notSaved: string;
}

export interface LeaveSave {
  /** Whether the editor has gone: a save it started before then tells its own failure page-wide. */
  gone: () => boolean;
  /** Runs `save` of `text`, known as under way so that leaving meanwhile does not send it again. */
  track: <T>(text: string, save: () => Promise<T>) => Promise<T>;
  /** Tells that `edit` could not be saved, and why. */
  tellNotSaved: (notSaved: string, error: unknown) => void;
}

/** Saves what `unsaved` gives when the editor goes; `beforeSave` runs first (to stop a pending autosave). */
export function useSaveOnLeave(tag: string, unsaved: () => UnsavedEdit[], beforeSave?: () => void): LeaveSave {
  const gone = useRef(false);
  const sending = useRef(new Set<string>());
  const tellNotSaved = (notSaved: string, error: unknown) => {
    logger.error(tag, `not saved: ${errorText(error)}`);
    toastRequestFailure(notSaved, error);
  };
  useOnLeave(() => {
    gone.current = true;
    beforeSave?.();
    for (const edit of unsaved()) {
      if (sending.current.has(edit.text)) continue;
      edit.save().catch((error: unknown) => tellNotSaved(edit.notSaved, error));
    }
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
  };
}
