// Front-end logger: a ring buffer for log export plus batched upload of the
// lines to the desktop shell's frontend.log or the backend.
import { invoke } from "./ipc";
import { IS_DESKTOP, IS_MOBILE_APP } from "./mode";
import { getActiveServer } from "./servers";
import { timeLimit } from "./timeLimit";
import { writeRequest } from "./writeRequest";

export type LogLevel = "debug" | "info" | "warn" | "error";
export type LogExtra = Record<string, unknown>;

export interface LogEntry {
  ts: number;
  level: LogLevel;
  tag: string;
  message: string;
  extra?: LogExtra;
}

export interface LoggerOptions {
  capacity: number;
  /** Sends lines; failures are swallowed by the logger. */
  upload: (lines: string[]) => Promise<void>;
}

export const FLUSH_DELAY_MS = 5000;
export const FLUSH_BATCH_LINES = 10;

const pad = (value: number, width: number) => String(value).padStart(width, "0");

export function renderEntry(entry: LogEntry): string {
  const time = new Date(entry.ts);
  const clock = `${pad(time.getHours(), 2)}:${pad(time.getMinutes(), 2)}:${pad(time.getSeconds(), 2)}.${pad(time.getMilliseconds(), 3)}`;
  let line = `[${clock}] [${entry.level.toUpperCase().padEnd(5)}] [${entry.tag}] ${entry.message}`;
  if (entry.extra && Object.keys(entry.extra).length > 0) line += ` ${JSON.stringify(entry.extra)}`;
  return line;
}

export function createLogger(options: LoggerOptions) {
  const buffer: LogEntry[] = [];
  let waiting: string[] = [];
  let timer: ReturnType<typeof setTimeout> | null = null;
  let flushing = false;

  function scheduleFlush(): void {
    if (timer) return;
    timer = setTimeout(() => {
      timer = null;
      void flush();
    }, FLUSH_DELAY_MS);
  }

  async function flush(): Promise<void> {
    if (flushing || waiting.length === 0) return;
    flushing = true;
    if (timer) {
      clearTimeout(timer);
      timer = null;
    }
    const lines = waiting;
    waiting = [];
    try {
      await options.upload(lines);
    } catch {
      // lost lines are accepted
    } finally {
      flushing = false;
    }
    // Lines that arrived while this flush ran must not wait for an unrelated later entry.
    if (waiting.length > 0) scheduleFlush();
  }

  function write(level: LogLevel, tag: string, message: string, extra?: LogExtra): void {
    if (level === "debug") return;
    const entry: LogEntry = { ts: Date.now(), level, tag, message, ...(extra ? { extra } : {}) };
    buffer.push(entry);
    if (buffer.length > options.capacity) buffer.shift();
    const line = renderEntry(entry);
    if (level === "error") console.error(line);
    else if (level === "warn") console.warn(line);
    else console.log(line);
    waiting.push(line);
    if (level === "error" || waiting.length >= FLUSH_BATCH_LINES) void flush();
    else scheduleFlush();
  }

  return {
    debug: (tag: string, message: string, extra?: LogExtra) => write("debug", tag, message, extra),
    info: (tag: string, message: string, extra?: LogExtra) => write("info", tag, message, extra),
    warn: (tag: string, message: string, extra?: LogExtra) => write("warn", tag, message, extra),
    error: (tag: string, message: string, extra?: LogExtra) => write("error", tag, message, extra),
    getBufferedLogs: (): LogEntry[] => [...buffer],
    getBufferedText: (): string => buffer.map(renderEntry).join("\n"),
    flush,
    /** Lines not yet sent; the unload handler takes them. */
    takeWaiting: (): string[] => {
      const lines = waiting;
      waiting = [];
      return lines;
    },
  };
}

export type Logger = ReturnType<typeof createLogger>;

/** Upload address outside the desktop shell; null when the mobile shell has no server. */
function uploadEndpoint(): string | null {
  if (IS_MOBILE_APP) {
    const server = getActiveServer();
    return server ? `${server.url}/api/logs/frontend` : null;
  }
  return `${window.location.origin}/api/logs/frontend`;
}

async function uploadLines(lines: string[]): Promise<void> {
  if (IS_DESKTOP) {
    await invoke("append_frontend_log", { lines });
    return;
  }
  const endpoint = uploadEndpoint();
  if (!endpoint) return;
  await fetch(endpoint, writeRequest({ body: { lines }, signal: timeLimit(5000) }));
}

const baseLogger = createLogger({ capacity: IS_DESKTOP ? 500 : 1000, upload: uploadLines });

export const logger = baseLogger;

function sendWaitingOnUnload(): void {
  const lines = baseLogger.takeWaiting();
  if (lines.length === 0 || IS_DESKTOP) return;
  const endpoint = uploadEndpoint();
  if (!endpoint || !navigator.sendBeacon) return;
  navigator.sendBeacon(endpoint, new Blob([JSON.stringify({ lines })], { type: "application/json" }));
}

window.addEventListener("pagehide", sendWaitingOnUnload);
