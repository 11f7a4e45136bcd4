// State a hook holds for one place (server and workspace): a switch drops it in the render
// that sees the new place, before any child can show it or act on it; and what finishes later
// (a write's answer, a late read) acts only while the page is still at the place it began.
import { useMemo, useRef, useState } from "react";
import { sendsOnlyTo, stillAt } from "./place";

/** Calls `drop` with the place left in the render where `place` differs from the one before (not at the first render). */
export function usePlaceSwitch(place: string, drop: (left: string) => void): void {
  const [held, setHeld] = useState(place);
  if (held !== place) {
    setHeld(place);
    drop(held);
  }
}

export interface PlaceGuard {
  /** Whether the page is still at the place of the render that handed this guard out. */
  here: () => boolean;
  /** `act` for that place: it does nothing once the page is elsewhere. */
  bind: <A extends unknown[]>(act: (...args: A) => void) => (...args: A) => void;
  /** Whether a write for that place may still go out: it would reach that place's backend only. */
  sendable: () => boolean;
}

/** The guard of `place` (a `placeKey` text), the same object for as long as the page stays there. */
export function usePlaceGuard(place: string): PlaceGuard {
  const now = useRef(place);
  now.current = place;
  return useMemo(() => {
    const here = () => stillAt(place, now.current);
    return {
      here,
      sendable: () => sendsOnlyTo(place, now.current),
      bind:
        <A extends unknown[]>(act: (...args: A) => void) =>
        (...args: A) => {
          if (here()) act(...args);
        },
    };
  }, [place]);
}
