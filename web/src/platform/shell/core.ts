// Page side of the desktop shell's IPC.
//
// Calls:    window.webkit.messageHandlers.zv.postMessage({id, cmd, payload})
// Replies:  the shell evaluates __ZV_SHELL__.resolve(id, ok, value)
// Events:   the shell evaluates __ZV_SHELL__.event(name, payload) in every window
// Channels: a Channel travels in a payload as "__CHANNEL__:<n>"; the shell delivers
//           its messages in order with __ZV_SHELL__.channel(n, message)
//
// The shell injects __ZV_SHELL__ = {version, platform}; this module adds the three
// functions above when it is first loaded.

interface ScriptMessageHandler {
  postMessage(message: unknown): void;
}

interface WebKitHost {
  messageHandlers?: { zv?: ScriptMessageHandler };
}

export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export type EventHandler<T = unknown> = (event: ShellEvent<T>) => void;

interface PendingCall {
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

const pendingCalls = new Map<number, PendingCall>();
const channels = new Map<number, Channel<never>>();
const eventHandlers = new Map<string, Set<EventHandler<never>>>();
let nextCallId = 1;
let nextChannelId = 1;

export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;

  constructor(onmessage?: (message: T) => void) {
    this.id = nextChannelId++;
    this.onmessage = onmessage ?? (() => {});
    channels.set(this.id, this as Channel<never>);
  }

  /** Stops delivery; later messages for this channel are dropped. */
  close(): void {
    channels.delete(this.id);
  }

  toJSON(): string {
    return `__CHANNEL__:${this.id}`;
  }
}

function messageHandler(): ScriptMessageHandler | undefined {
  const host = (window as unknown as { webkit?: WebKitHost }).webkit;
  return host?.messageHandlers?.zv;
}

/** Calls a shell command; resolves with its value, rejects with its error text. */
export function invoke<T = unknown>(cmd: string, payload: Record<string, unknown> = {}): Promise<T> {
  const handler = messageHandler();
  if (!handler) {
    return Promise.reject(`invoke ${cmd}: the desktop shell's message handler is missing`);
  }
  // The JSON round trip turns Channel objects into their references and drops undefined values.
  const wirePayload = JSON.parse(JSON.stringify(payload)) as Record<string, unknown>;
  const id = nextCallId++;
  return new Promise<T>((resolve, reject) => {
    pendingCalls.set(id, { resolve: resolve as (value: unknown) => void, reject });
    try {
      handler.postMessage({ id, cmd, payload: wirePayload });
    } catch (error) {
      pendingCalls.delete(id);
      reject(error instanceof Error ? error.message : String(error));
    }
  });
}

export function addEventHandler<T>(name: string, handler: EventHandler<T>): () => void {
  let handlers = eventHandlers.get(name);
  if (!handlers) {
    handlers = new Set();
    eventHandlers.set(name, handlers);
  }
  handlers.add(handler as EventHandler<never>);
  return () => {
    const current = eventHandlers.get(name);
    current?.delete(handler as EventHandler<never>);
    if (current && current.size === 0) eventHandlers.delete(name);
  };
}

export { assetUrl as getAssetUrl } from "./assetUrl";

function resolveCall(id: number, ok: boolean, value: unknown): void {
  const call = pendingCalls.get(id);
  if (!call) return;
  pendingCalls.delete(id);
  if (ok) call.resolve(value);
  else call.reject(value);
}

function dispatchEvent(name: string, payload: unknown): void {
  const handlers = eventHandlers.get(name);
  if (!handlers) return;
  for (const handler of [...handlers]) {
    try {
      handler({ event: name, payload } as never);
    } catch (error) {
      console.error(`[shell] handler of event "${name}" failed:`, error);
    }
  }
}

function deliverToChannel(id: number, message: unknown): void {
  const channel = channels.get(id);
  if (!channel) return;
  try {
    channel.onmessage(message as never);
  } catch (error) {
    console.error(`[shell] channel ${id} handler failed:`, error);
  }
}

function installPageHandlers(): void {
  const shell = window.__ZV_SHELL__;
  if (!shell) return;
  shell.resolve = resolveCall;
  shell.event = dispatchEvent;
  shell.channel = deliverToChannel;
}

installPageHandlers();
