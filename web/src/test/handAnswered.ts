// Backend requests (and shell commands) that the test answers when it chooses: what the page
// sent is recorded, the answers a scene needs come from its table, and the reads a test holds
// wait until it answers them, so it decides which of two overlapping reads lands first.
import { act } from "@testing-library/react";
import { vi } from "vitest";

export interface Sent {
  method: string;
  url: string;
  body: string;
}

interface Waiting {
  key: string;
  settle: (body: unknown) => void;
}

/** A scene's answer to a request or command: a body, HOLD (the test answers it), or undefined (no answer: a failure). */
export const HOLD = Symbol("held until the test answers");
export type Answer = unknown | typeof HOLD;

export interface HandAnswered {
  sent: Sent[];
  /** The keys of held requests their caller aborted. */
  aborted: string[];
  /** Answers the oldest held read named `key` ("GET http://host:port/api/orgs/o1", or a command's key). */
  answer: (key: string, body: unknown) => Promise<void>;
  /** An answer for a command table: the scene's answer, or a promise the test settles. */
  command: (key: string, body: Answer) => unknown;
}

/** Installs a fetch that answers through `route`; a held request's key is "METHOD origin+path". */
export function handAnswered(route: (method: string, url: URL) => Answer): HandAnswered {
  const sent: Sent[] = [];
  const aborted: string[] = [];
  const waiting: Waiting[] = [];
  const hold = (key: string, signal?: AbortSignal | null) =>
    new Promise<unknown>((resolve, reject) => {
      const abort = () => {
        aborted.push(key);
        reject(signal?.reason);
      };
      signal?.addEventListener("abort", abort, { once: true });
      waiting.push({ key, settle: resolve });
    });

  vi.stubGlobal("fetch", async (input: string | URL | Request, init?: RequestInit) => {
    const request = input instanceof Request ? input : null;
    const url = new URL(request ? request.url : String(input));
    const method = (init?.method ?? request?.method ?? "GET").toUpperCase();
    const body = init?.body;
    sent.push({ method, url: url.href, body: typeof body === "string" ? body : "" });
    const answer = route(method, url);
    const value = answer === HOLD ? await hold(`${method} ${url.origin}${url.pathname}`, init?.signal ?? request?.signal) : answer;
    if (value === undefined) throw new TypeError("Failed to fetch");
    return Response.json(value);
  });

  return {
    sent,
    aborted,
    answer: async (key, body) => {
      const heldAt = () => waiting.findIndex((entry) => entry.key === key);
      // the code under test may take some turns of the event loop before it asks (a subscription
      // it waits for first): the request is waited for, never assumed asked after a fixed number of turns
      for (let turn = 0; heldAt() < 0 && turn < 100; turn++) await answersThrough();
      const index = heldAt();
      if (index < 0) throw new Error(`nothing held for ${key} (held: ${waiting.map((entry) => entry.key).join(", ")})`);
      waiting.splice(index, 1)[0].settle(body);
      await answersThrough();
    },
    command: (key, body) => (body === HOLD ? hold(key) : body),
  };
}

/** Lets answers through: reading a response body takes real turns of the event loop, not fake time. */
export async function answersThrough(): Promise<void> {
  for (let turn = 0; turn < 10; turn++) {
    await act(() => new Promise<void>((resolve) => setImmediate(resolve)));
  }
}
