// Probes of the backend's /api/health and the waits built on them.
import { z } from "zod";
import { maybe } from "./shapes";

export interface HealthAnswer {
  status?: string;
  version?: string;
  pid?: number;
  local_ip?: string;
  [key: string]: unknown;
}

/** What the page shows of a health answer: its version and process id when it names them. */
export const healthFieldsShape = z.object({ version: maybe.text, pid: maybe.number });

export const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** The health answer of a 2xx reply; null for no answer, a time-out or another status. */
export async function probeHealth(base: string, timeoutMs: number): Promise<HealthAnswer | null> {
  try {
    const response = await fetch(`${base}/api/health`, { signal: AbortSignal.timeout(timeoutMs) });
    if (!response.ok) return null;
    return ((await response.json().catch(() => ({}))) ?? {}) as HealthAnswer;
  } catch {
    return null;
  }
}

/** True once the backend answers 2xx (3 s probes, 1 s apart), false at the time-out. */
export async function waitForHttpApi(base: string, timeoutMs = 60_000): Promise<boolean> {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (await probeHealth(base, 3000)) return true;
    await sleep(1000);
  }
  return false;
}

/** True at the first probe that gets no answer at all; false while it keeps answering until the time-out. */
export async function waitForServiceDown(base: string, timeoutMs = 15_000): Promise<boolean> {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    try {
      await fetch(`${base}/api/health`, { signal: AbortSignal.timeout(1000) });
    } catch {
      return true;
    }
    await sleep(500);
  }
  return false;
}
