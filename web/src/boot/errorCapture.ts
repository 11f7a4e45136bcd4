import { logger } from "../platform";

const STACK_LIMIT = 500;

export function cutStack(stack: unknown): string | undefined {
  return typeof stack === "string" ? stack.slice(0, STACK_LIMIT) : undefined;
}

/** Logs uncaught errors and unhandled promise rejections. */
export function installGlobalErrorCapture(): void {
  window.addEventListener("error", (event: ErrorEvent) => {
    const error = event.error as { stack?: unknown } | undefined;
    logger.error("Global", `Uncaught error: ${event.message}`, {
      filename: event.filename,
      lineno: event.lineno,
      colno: event.colno,
      stack: cutStack(error?.stack),
    });
  });
  window.addEventListener("unhandledrejection", (event: PromiseRejectionEvent) => {
    const reason = event.reason as { message?: unknown; stack?: unknown } | undefined;
    const text = reason instanceof Error ? reason.message : String(event.reason);
    logger.error("Global", `Unhandled promise rejection: ${text}`, { stack: cutStack(reason?.stack) });
  });
}
