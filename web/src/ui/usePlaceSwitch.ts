// State a hook holds for one place (server and workspace): a switch drops it in the render
// that sees the new place, before any child can show it or act on it.
import { useState } from "react";

/** Calls `drop` with the place left in the render where `place` differs from the one before (not at the first render). */
export function usePlaceSwitch(place: string, drop: (left: string) => void): void {
  const [held, setHeld] = useState(place);
  if (held !== place) {
    setHeld(place);
    drop(held);
  }
}
