// Probes of the backend's /api/health and the waits built on them.
import { askHealth, probeHealth } from "../platform";

export { probeHealth };

export const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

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
    if ((await askHealth(base, 1000)).kind === "none") return true;
    await sleep(500);
  }
  return false;
}
