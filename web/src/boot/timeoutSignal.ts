/** Supplies AbortSignal.timeout on engines that lack it. */
export function ensureTimeoutSignal(): void {
  if (typeof AbortSignal.timeout === "function") return;
  AbortSignal.timeout = (milliseconds: number): AbortSignal => {
    const controller = new AbortController();
    const timer = setTimeout(() => {
      controller.abort(new DOMException("The operation timed out.", "TimeoutError"));
    }, milliseconds);
    controller.signal.addEventListener("abort", () => clearTimeout(timer), { once: true });
    return controller.signal;
  };
}
