/**
 * How long a test waits for an event (a render, an answer, a call) before it gives up. The limit only ends a wait
 * that never comes, so it lies beyond what a busy machine takes (a view took 14 s at load 80) and below the test
 * limit.
 */
export const EVENT_WAIT = { timeout: 30_000 };
