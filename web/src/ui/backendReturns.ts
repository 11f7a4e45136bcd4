// The times the backend came back for the page's workspace (it started, or answered again after
// failed probes), counted by the shell: a read that failed reads again when the count changes, so
// a "could not be reached" does not stay beside a service that runs.
import { createContext, useContext, useEffect, useRef } from "react";

export const BackendReturnsContext = createContext(0);

export function useBackendReturns(): number {
  return useContext(BackendReturnsContext);
}

/** Calls `readAgain` each time the backend comes back while the read it stands for is `failed`. */
export function useReadAgainOnReturn(failed: boolean, readAgain: () => void): void {
  const returns = useBackendReturns();
  const seen = useRef(returns);
  const again = useRef(readAgain);
  again.current = readAgain;
  useEffect(() => {
    if (seen.current === returns) return;
    seen.current = returns;
    if (failed) again.current();
  }, [returns, failed]);
}
