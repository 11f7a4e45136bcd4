// Calls the latest `run` every `ms` while `active`; the timer stops with the component.
import { useEffect, useRef } from "react";

export function useInterval(run: () => void, ms: number, active = true): void {
  const latest = useRef(run);
  latest.current = run;
  useEffect(() => {
    if (!active) return;
    const timer = setInterval(() => latest.current(), ms);
    return () => clearInterval(timer);
  }, [ms, active]);
}
