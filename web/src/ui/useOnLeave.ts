// What a component owes when it goes (a switch of server or workspace, another view): what the
// user typed and the page has not yet saved is saved then, by the latest render's function.
import { useEffect, useRef } from "react";

export function useOnLeave(leave: () => void): void {
  const latest = useRef(leave);
  latest.current = leave;
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      // a development remount (effects run twice) is no leaving: it has mounted again by then
      queueMicrotask(() => {
        if (!mounted.current) latest.current();
      });
    };
  }, []);
}
