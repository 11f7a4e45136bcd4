// A request's time limit as a signal the desktop relay can read: the relay hands the same limit
// to the shell, so the shell's request to the backend ends when the page stops waiting, and a
// long call (a compile, a review) is not cut by a shorter limit of the shell's own.
const limits = new WeakMap<AbortSignal, number>();

/** A signal that aborts after `ms` milliseconds, like AbortSignal.timeout. */
export function timeLimit(ms: number): AbortSignal {
  const signal = AbortSignal.timeout(ms);
  limits.set(signal, ms);
  return signal;
}

/** The limit `signal` was made with by `timeLimit`, in whole seconds (rounded up). */
export function timeLimitSecs(signal: AbortSignal | null | undefined): number | undefined {
  const ms = signal ? limits.get(signal) : undefined;
  return ms === undefined ? undefined : Math.max(1, Math.ceil(ms / 1000));
}
