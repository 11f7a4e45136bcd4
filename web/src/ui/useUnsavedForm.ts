// A form that makes something new or asks before it saves (a dialog, a field with its own button):
// what was typed is told as not saved when the form goes without its Save or Cancel, through the
// one leave mechanism.
import { useRef } from "react";
import { useSaveOnLeave } from "./useSaveOnLeave";

export interface UnsavedForm {
  /** The form was saved or cancelled: its going tells nothing. */
  done: () => void;
}

/** `notSaved` gives what the user is told of the typed input, or null while nothing was typed. */
export function useUnsavedForm(tag: string, notSaved: () => string | null): UnsavedForm {
  const settled = useRef(false);
  useSaveOnLeave(tag, () => {
    const text = settled.current ? null : notSaved();
    return text === null ? [] : [{ text, notSaved: text }];
  });
  return {
    done: () => {
      settled.current = true;
    },
  };
}
