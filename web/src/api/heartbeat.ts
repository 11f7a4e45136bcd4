// The four-state health judgement of the backend, fed one probe per tick.

export type HeartbeatState = "alive" | "suspect" | "degraded" | "dead";
export type TrayStatus = "alive" | "degraded" | "dead";

export interface HeartbeatEnv {
  /** Asks the backend once; the signal aborts the ask when the page moves on (another server, the end of the timer). */
  probe: (signal: AbortSignal) => Promise<{ version?: string } | null>;
  /** Asked after five failures; null where the page cannot see the process (outside desktop local mode). */
  checkPidAlive: (() => Promise<boolean>) | null;
  /** Null outside the desktop shell. */
  reportTray: ((status: TrayStatus) => void) | null;
  setServiceRunning: (running: boolean) => void;
  setBackendVersion: (version: string | null) => void;
  onStateChange: (state: HeartbeatState) => void;
  /** Told when the backend answers after failed probes, or after it was judged anything but alive. */
  onBack?: () => void;
}

const SUSPECT_AFTER = 2;
const DEAD_AFTER = 5;
const SUCCESSES_TO_RECOVER = 2;

export class HeartbeatMonitor {
  state: HeartbeatState = "dead";
  failures = 0;
  successes = 0;
  private graceUntil = 0;

  // a monotonic clock: a wall-clock step must neither end nor stretch the grace
  constructor(private readonly now: () => number = () => performance.now()) {}

  /** Failed probes are ignored entirely for the next `ms` milliseconds. */
  grace(ms: number): void {
    this.graceUntil = Math.max(this.graceUntil, this.now() + ms);
    this.failures = 0;
  }

  inGrace(): boolean {
    return this.now() < this.graceUntil;
  }

  /** One probe; an answer that comes after `signal` aborted is about a backend the page left and counts for nothing. */
  async tick(env: HeartbeatEnv, signal: AbortSignal = new AbortController().signal): Promise<void> {
    // a probe that throws is a failed probe like any other, never one that did not happen
    const answer = await env.probe(signal).catch(() => null);
    if (signal.aborted) return;
    if (answer) this.onSuccess(env, answer.version);
    else await this.onFailure(env, signal);
  }

  private enter(env: HeartbeatEnv, state: HeartbeatState): void {
    if (this.state === state) return;
    this.state = state;
    env.onStateChange(state);
    if (state !== "suspect") env.reportTray?.(state);
  }

  private onSuccess(env: HeartbeatEnv, version: string | undefined): void {
    const back = this.failures > 0 || this.state !== "alive";
    this.failures = 0;
    const recovering = this.state === "suspect" || this.state === "degraded";
    this.successes = recovering ? this.successes + 1 : 1;
    if (!recovering || this.successes >= SUCCESSES_TO_RECOVER) this.enter(env, "alive");
    env.setServiceRunning(true);
    if (version) env.setBackendVersion(version);
    if (back) env.onBack?.();
  }

  private async onFailure(env: HeartbeatEnv, signal: AbortSignal): Promise<void> {
    if (this.inGrace()) return;
    this.successes = 0;
    this.failures += 1;
    if (this.failures < SUSPECT_AFTER) return;
    if (this.failures < DEAD_AFTER) {
      // a backend already judged dead stays dead: only a live one becomes suspect
      if (this.state !== "dead") this.enter(env, "suspect");
      return;
    }
    if (env.checkPidAlive) {
      let alive = false;
      try {
        alive = await env.checkPidAlive();
      } catch {
        alive = false;
      }
      if (signal.aborted) return;
      if (alive) {
        this.enter(env, "degraded");
        env.setServiceRunning(true);
        return;
      }
    }
    this.enter(env, "dead");
    env.setServiceRunning(false);
    env.setBackendVersion(null);
  }
}
