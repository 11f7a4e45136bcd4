// A request's signal: its caller's time limit, and the abort of whoever asked for it (a view
// left, another server chosen), whichever comes first.

export function timeLimit(ms: number, signal?: AbortSignal): AbortSignal {
  const limit = AbortSignal.timeout(ms);
  if (!signal) return limit;
  if (typeof AbortSignal.any === "function") return AbortSignal.any([signal, limit]);
  // engines without AbortSignal.any
  const both = new AbortController();
  for (const source of [signal, limit]) {
    if (source.aborted) both.abort(source.reason);
    else source.addEventListener("abort", () => both.abort(source.reason), { once: true });
  }
  return both.signal;
}
