// A request's signal: its caller's time limit, and the abort of whoever asked for it (a view
// left, another server chosen), whichever comes first. The limit stays readable from the signal:
// the desktop relay hands it to the shell, so the shell's request to the backend ends when the
// page stops waiting, and a long call (a compile, a review) is not cut by a shorter limit of the
// shell's own.
const limits = new WeakMap<AbortSignal, number>();

function either(signal: AbortSignal, limit: AbortSignal): AbortSignal {
  if (typeof AbortSignal.any === "function") return AbortSignal.any([signal, limit]);
  // engines without AbortSignal.any
  const both = new AbortController();
  for (const source of [signal, limit]) {
    if (source.aborted) both.abort(source.reason);
    else source.addEventListener("abort", () => both.abort(source.reason), { once: true });
  }
  return both.signal;
}

/** A signal that aborts after `ms` milliseconds (like AbortSignal.timeout), or with `signal`. */
export function timeLimit(ms: number, signal?: AbortSignal): AbortSignal {
  const limit = AbortSignal.timeout(ms);
  const combined = signal ? either(signal, limit) : limit;
  limits.set(combined, ms);
  return combined;
}

/** The limit `signal` was made with by `timeLimit`, in whole seconds (rounded up). */
export function timeLimitSecs(signal: AbortSignal | null | undefined): number | undefined {
  const ms = signal ? limits.get(signal) : undefined;
  return ms === undefined ? undefined : Math.max(1, Math.ceil(ms / 1000));
}

// The page's own limit (AbortSignal.timeout) rejects with a TimeoutError; the shell's relays and
// commands say so in their error text ("Timeout was reached", "timed out", "deadline exceeded").
const TIMEOUT_TEXT = /\btimed? ?-?out\b|\bdeadline exceeded\b/i;

/** A request the page's own time limit ended. */
export function passedTimeLimit(error: unknown): boolean {
  return (error instanceof Error || error instanceof DOMException) && error.name === "TimeoutError";
}

/** Whether `error` means no answer came within a time limit (not that none could come at all). */
export function isTimeout(error: unknown): boolean {
  if (passedTimeLimit(error)) return true;
  const text = error instanceof Error || error instanceof DOMException ? error.message : error;
  return typeof text === "string" && TIMEOUT_TEXT.test(text);
}

/** Runs `read` for at most `limitMs`: then it is aborted and fails, whether or not it heeds the abort. */
export function withTimeLimit<T>(read: (signal: AbortSignal) => Promise<T>, limitMs: number, outer: AbortSignal): Promise<T> {
  const controller = new AbortController();
  const abort = () => controller.abort(outer.reason);
  outer.addEventListener("abort", abort, { once: true });
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => {
      const error = new Error(`no answer within ${limitMs} ms`);
      error.name = "TimeoutError";
      controller.abort(error);
      reject(error);
    }, limitMs);
    read(controller.signal)
      .then(resolve, reject)
      .finally(() => {
        clearTimeout(timer);
        outer.removeEventListener("abort", abort);
      });
  });
}
