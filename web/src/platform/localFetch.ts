// In the desktop shell the page's requests to the local backend travel through
// the shell's streamed relay (command backend_fetch): the answer's head comes
// back as the command's result and the body as chunk messages on a channel.
import { z } from "zod";
import { decodeAnswer } from "./answer";
import { timeLimitSecs } from "./timeLimit";

const relayAnswerShape = z.object({
  status: z.number().int().min(100).max(599),
  headers: z.record(z.string(), z.string()).catch({}),
});

const relayMessageShape = z.discriminatedUnion("event", [
  z.object({ event: z.literal("chunk"), data: z.object({ text: z.string() }) }),
  z.object({ event: z.literal("done") }),
  z.object({ event: z.literal("error"), data: z.object({ message: z.string().catch("relay error") }) }),
]);

const RELAY_EVENTS = ["chunk", "done", "error"];

/** A message of the relay's channel; one of its own events that does not read is an error of the body. */
function relayMessage(raw: unknown): z.output<typeof relayMessageShape> | null {
  const message = relayMessageShape.safeParse(raw);
  if (message.success) return message.data;
  const event = z.object({ event: z.string() }).safeParse(raw).data?.event;
  if (event === undefined || !RELAY_EVENTS.includes(event)) return null;
  return { event: "error", data: { message: "the relay sent an unreadable message" } };
}

const LOOPBACK_URL = /^https?:\/\/(?:127\.0\.0\.1|localhost)(?::\d+)?(?:\/|$)/;
const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

function urlOf(input: unknown): string | null {
  if (typeof input === "string") return input;
  if (input instanceof URL) return input.href;
  if (typeof Request !== "undefined" && input instanceof Request) return input.url;
  return null;
}

/** What the page's fetch rejects with: a time limit that passed stays a time-out, anything else is an abort. */
function abortError(signal: AbortSignal): DOMException {
  const reason = signal.reason as { message?: unknown; name?: unknown } | undefined;
  const message = typeof reason?.message === "string" && reason.message ? reason.message : "The operation was aborted";
  return new DOMException(message, reason?.name === "TimeoutError" ? "TimeoutError" : "AbortError");
}

function plainHeaders(init: HeadersInit | undefined): Record<string, string> {
  const result: Record<string, string> = {};
  new Headers(init).forEach((value, name) => {
    result[name] = value;
  });
  return result;
}

function responseHeaders(raw: Record<string, string>): Headers {
  const headers = new Headers();
  for (const [name, value] of Object.entries(raw)) {
    try {
      headers.set(name, value);
    } catch {
      // a header the page cannot carry is left out
    }
  }
  return headers;
}

type InvokeFn = <T>(cmd: string, payload: Record<string, unknown>) => Promise<T>;
type ChannelCtor = new <T>(onmessage?: (message: T) => void) => { close(): void };

/** Builds the relaying fetch on top of the shell's invoke and channels. */
export function createRelayFetch(nativeFetch: typeof fetch, invoke: InvokeFn, Channel: ChannelCtor): typeof fetch {
  return async function relayFetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
    const url = urlOf(input);
    const body = init?.body;
    if (url === null || !LOOPBACK_URL.test(url) || (body !== undefined && body !== null && typeof body !== "string")) {
      return nativeFetch(input, init);
    }
    const signal = init?.signal ?? undefined;
    if (signal?.aborted) throw abortError(signal);

    const encoder = new TextEncoder();
    let controller!: ReadableStreamDefaultController<Uint8Array>;
    const stream = new ReadableStream<Uint8Array>({
      start(c) {
        controller = c;
      },
    });
    const channel = new Channel<unknown>((raw) => {
      const message = relayMessage(raw);
      if (!message) return;
      try {
        if (message.event === "chunk") {
          controller.enqueue(encoder.encode(message.data.text));
        } else if (message.event === "done") {
          channel.close();
          controller.close();
        } else if (message.event === "error") {
          channel.close();
          controller.error(new Error(message.data.message));
        }
      } catch {
        // the reader already went away
      }
    });

    // The page's own time limit, when it set one with timeLimit, bounds the shell's request too.
    const timeoutSecs = timeLimitSecs(signal);
    const call = invoke<unknown>("backend_fetch", {
      onEvent: channel,
      url,
      method: init?.method ?? "GET",
      headers: plainHeaders(init?.headers),
      body: typeof body === "string" ? body : null,
      ...(timeoutSecs === undefined ? {} : { timeoutSecs }),
    });

    let removeAbortListener = () => {};
    const aborted = new Promise<never>((_, reject) => {
      if (!signal) return;
      const onAbort = () => reject(abortError(signal));
      signal.addEventListener("abort", onAbort, { once: true });
      removeAbortListener = () => signal.removeEventListener("abort", onAbort);
    });

    let answer: z.output<typeof relayAnswerShape>;
    try {
      answer = decodeAnswer("backend_fetch", relayAnswerShape, await Promise.race([call, aborted]));
    } catch (failure) {
      channel.close();
      try {
        controller.error(failure);
      } catch {
        // already settled
      }
      throw failure;
    } finally {
      removeAbortListener();
    }

    const headers = responseHeaders(answer.headers);
    if (NULL_BODY_STATUSES.has(answer.status)) {
      // These statuses cannot carry a body; the relay still sends "done", which is ignored.
      stream.cancel().catch(() => undefined);
      return new Response(null, { status: answer.status, headers });
    }
    return new Response(stream, { status: answer.status, headers });
  };
}

let installed = false;

/** Routes the page's loopback requests through the shell; does nothing outside the desktop shell. */
export async function installLocalFetchOverride(): Promise<void> {
  if (installed || !window.__ZV_SHELL__) return;
  installed = true;
  const core = await import("./shell/core");
  window.fetch = createRelayFetch(window.fetch.bind(window), core.invoke, core.Channel);
}
